#pragma once
// Common set-up of the report and label tests: a scratch directory as the
// current directory, settings at their start values, the close registry and
// the process end captured, a fixed date (05.03.24 under SET DATE GERMAN),
// the screen captured as text, the printer on LPT1 (its sink lpt1.prn in
// the scratch directory), scripted keys, and the small address table
// ADR.DBF with the scope procedures of the address book (GO TOP, then SKIP
// 1, FOUND() := not (BOF() or EOF())).
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/platform/testing/fixed_clock.hpp"
#include "runtime/platform/testing/scratch_dir.hpp"
#include "runtime/screen/testing/console_capture.hpp"
#include "runtime/screen/testing/scripted_keys.hpp"
#include "runtime/table/field_binding.hpp"
#include "runtime/table/table_def.hpp"

namespace zam::testing {

// One address of the fixture table.
struct Address {
  std::string fname, lname, addres, city, state, zip, wphone, hphone;
  std::int32_t amount = 0;
};

// The fields of ADR.DBF, as the address book declares them (plus AMOUNT).
struct AddressTable {
  CharField<15> fname{"fname"};
  CharField<20> lname{"lname"};
  CharField<25> addres{"addres"};
  CharField<20> city{"city"};
  CharField<3> state{"state"};
  CharField<5> zip{"zip"};
  CharField<13> wphone{"wphone"};
  CharField<13> hphone{"hphone"};
  NumField<8> amount{"amount"};
  TableDef def{"ADR.DBF", {&fname, &lname, &addres, &city, &state, &zip, &wphone, &hphone, &amount}};
};

// The table of the running test (valid between open_addresses and TearDown).
extern AddressTable* adr;

// A field value without its trailing blanks.
std::string trimmed(const char* value);

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes ADR.DBF with these records (no record: an empty table), opens
  // it, runs the first-record procedure and registers the continuation.
  void open_addresses(const std::vector<Address>& rows);
  // Keys arrive one per key wait, after any flush of the keyboard.
  void keys(std::initializer_list<std::uint16_t> k);
  // Runs f; the runtime error it raised (0 when it returned normally).
  template <class F>
  std::uint16_t error_of(F&& f) {
    return end_.run(std::forward<F>(f)) ? end_.error() : 0;
  }
  // Runs f and fails the test when it ended the program.
  template <class F>
  void run(F&& f) {
    bool ended = end_.run(std::forward<F>(f));
    ASSERT_FALSE(ended) << "the program ended with error " << end_.error();
  }
  // Printer output so far (the LPT1 sink file).
  std::string printed();
  // A file of the scratch directory.
  std::string file(const std::string& name);
  // The text console_write and the sample questions sent to the screen.
  static std::string& screen();

  std::unique_ptr<AddressTable> table_;
  ProcessEndCapture end_;
  ScopedFixedClock clock_{{2024, 3, 5, 2, 10, 30, 0, 0}};

 private:
  // Made in SetUp and dropped in TearDown, in the order the set-up needs.
  std::optional<ScratchDir> dir_;
  std::optional<ConsoleCapture> console_;
  std::optional<ScriptedKeys> keys_;
};

}  // namespace zam::testing
