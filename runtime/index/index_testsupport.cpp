#include "runtime/index/index_test_env.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/index/index_format.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/table/dbf_format.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/record_update.hpp"

namespace zam::testing {

TestTable* test_table = nullptr;

IndexScratchDir::IndexScratchDir() {
  char tmpl[] = "/tmp/zam-index-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

IndexScratchDir::~IndexScratchDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

void name_key(std::uint8_t* k) {
  fetch_fields({&test_table->name});
  std::memset(k, ' ', 10);
  std::memcpy(k, test_table->name.value, std::strlen(test_table->name.value));
  k[10] = 0;
}
void single_key(std::uint8_t* k) {
  name_key(k);
}
void city_key(std::uint8_t* k) {
  fetch_fields({&test_table->city});
  std::memset(k, ' ', 6);
  std::memcpy(k, test_table->city.value, std::strlen(test_table->city.value));
}
void n_key(std::uint8_t* k) {
  fetch_fields({&test_table->n});
  ix_put32(k, static_cast<std::uint32_t>(test_table->n.value));
}

}  // namespace

TestTable::TestTable() {
  test_table = this;
  by_name.key_type = kKeyCharacter;
  by_name.key_length = 11;
  by_name.key_buffer = name_buf;
  by_name.compute_key = name_key;
  by_name.entry_compare = character_entry_compare;
  std::strcpy(by_name.file_name, "name.zix");

  by_name_single.key_type = kKeyCharacter;
  by_name_single.key_length = 11;
  by_name_single.single_field = 1;
  by_name_single.field_binding = &name;
  by_name_single.key_buffer = single_buf;
  by_name_single.compute_key = single_key;
  std::strcpy(by_name_single.file_name, "single.zix");

  by_city.key_type = kKeyCharacter;
  by_city.key_length = 6;
  by_city.key_buffer = city_buf;
  by_city.compute_key = city_key;
  std::strcpy(by_city.file_name, "city");

  by_n.key_type = kKeySigned32;
  by_n.key_length = 4;
  by_n.key_buffer = n_buf;
  by_n.compute_key = n_key;
  std::strcpy(by_n.file_name, "num.zix");
}

void write_test_table(const std::vector<Row>& rows) {
  const std::uint16_t reclen = 1 + 10 + 6 + 6;
  const std::uint16_t hlen = 32 * 4 + 1;
  std::vector<std::uint8_t> b(hlen + rows.size() * reclen, 0);
  b[0] = 0x03;
  b[1] = 90;
  b[2] = 1;
  b[3] = 1;
  ix_put32(&b[4], static_cast<std::uint32_t>(rows.size()));
  ix_put16(&b[8], hlen);
  ix_put16(&b[10], reclen);
  const char* names[3] = {"NAME", "CITY", "N"};
  const char types[3] = {'C', 'C', 'N'};
  const std::uint8_t widths[3] = {10, 6, 6};
  for (int i = 0; i < 3; ++i) {
    std::uint8_t* d = &b[32 + 32 * i];
    std::memcpy(d, names[i], std::strlen(names[i]));
    d[11] = static_cast<std::uint8_t>(types[i]);
    d[16] = widths[i];
  }
  b[hlen - 1] = 0x0D;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::uint8_t* p = &b[hlen + r * reclen];
    std::memset(p, ' ', reclen);
    p[0] = rows[r].deleted ? '*' : ' ';
    std::memcpy(p + 1, rows[r].name.data(), std::min<std::size_t>(10, rows[r].name.size()));
    std::memcpy(p + 11, rows[r].city.data(), std::min<std::size_t>(6, rows[r].city.size()));
    char num[16];
    std::snprintf(num, sizeof num, "%6d", rows[r].n);
    std::memcpy(p + 17, num, 6);
  }
  put_file("T.DBF", b);
}

void replace_name(const std::string& v) {
  fetch_fields({&test_table->name});
  check_field_lock(test_table->name);
  before_change(test_table->def);
  std::snprintf(test_table->name.value, sizeof test_table->name.value, "%s", v.c_str());
  store_field(test_table->name);
}

void replace_city(const std::string& v) {
  fetch_fields({&test_table->city});
  check_field_lock(test_table->city);
  before_change(test_table->def);
  std::snprintf(test_table->city.value, sizeof test_table->city.value, "%s", v.c_str());
  store_field(test_table->city);
}

std::vector<IndexEntryImage> checked_entries(const std::string& file, std::uint16_t key_type) {
  std::vector<std::uint8_t> b = file_bytes(file);
  IndexCheckResult r = check_index_bytes(b.data(), b.size(), key_type);
  EXPECT_TRUE(r.ok) << file << ": " << (r.problems.empty() ? "" : r.problems.front());
  return index_entries(b.data(), b.size());
}

void IndexTest::SetUp() {
  settings = RuntimeSettings{};
  reset_close_registry();
  close_at_exit_init();
  reset_index_hooks();
  index_init();
}

void IndexTest::TearDown() {
  ProcessEndCapture end;
  end.run([] { close_databases(); });
  reset_close_registry();
  reset_index_hooks();
}

}  // namespace zam::testing
