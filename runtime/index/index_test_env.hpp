#pragma once
// Test support of the index engine: a scratch directory, settings at their
// start values with the index hooks installed, and a small table with a
// character, a second character and a numeric field, made byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/index/index_check.hpp"
#include "runtime/index/index_descriptor.hpp"
#include "runtime/table/field_binding.hpp"
#include "runtime/table/table_def.hpp"

namespace zam::testing {

class IndexScratchDir {
 public:
  IndexScratchDir();
  ~IndexScratchDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_, previous_;
};

std::vector<std::uint8_t> file_bytes(const std::string& name);
void put_file(const std::string& name, const std::vector<std::uint8_t>& bytes);

// The test table T.DBF: NAME C10, CITY C6, N N6.
struct TestTable {
  CharField<10> name{"name"};
  CharField<6> city{"city"};
  NumField<6> n{"n"};
  TableDef def{"T.DBF", {&name, &city, &n}};
  // Descriptors: by name (expression key of 11 bytes with its zero), by
  // name as a single field (10 bytes stored), by city, by n (signed 32).
  std::uint8_t name_buf[16] = {}, single_buf[16] = {}, city_buf[16] = {}, n_buf[8] = {};
  IndexDescriptor by_name, by_name_single, by_city, by_n;
  TestTable();
};
extern TestTable* test_table;

// Writes T.DBF with one record per (name, city, n).
struct Row {
  std::string name, city;
  std::int32_t n = 0;
  bool deleted = false;
};
void write_test_table(const std::vector<Row>& rows);

// REPLACE of one field of the current record, as compiled code does it.
void replace_name(const std::string& v);
void replace_city(const std::string& v);

// Checks the index file and answers its entries.
std::vector<IndexEntryImage> checked_entries(const std::string& file, std::uint16_t key_type = 4);

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  IndexScratchDir dir_;
  TestTable t_;
};

}  // namespace zam::testing
