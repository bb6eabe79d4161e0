#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/platform/printer_sink.hpp"
#include "runtime/report/report_test_env.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/echo_channel.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/printer.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/table/dbf_format.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/locate.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::testing {


AddressTable* adr = nullptr;

namespace {

struct FieldLayout {
  const char* name;
  char type;
  std::uint8_t width;
};
constexpr FieldLayout kFields[] = {{"FNAME", 'C', 15}, {"LNAME", 'C', 20}, {"ADDRES", 'C', 25},
                                 {"CITY", 'C', 20},  {"STATE", 'C', 3},  {"ZIP", 'C', 5},
                                 {"WPHONE", 'C', 13}, {"HPHONE", 'C', 13}, {"AMOUNT", 'N', 8}};

std::string padded(std::string v, std::size_t width) {
  v.resize(width, ' ');
  return v;
}

std::string table_bytes(const std::vector<Address>& rows) {
  constexpr std::size_t n = sizeof kFields / sizeof kFields[0];
  DbfHeader h;
  h.version = kDbfVersion;
  h.last_update[0] = 124;
  h.last_update[1] = 3;
  h.last_update[2] = 5;
  h.record_count = static_cast<std::uint32_t>(rows.size());
  h.header_length = static_cast<std::uint16_t>(32 * (n + 1) + 1);
  std::uint16_t rl = 1;
  for (const FieldLayout& f : kFields) rl += f.width;
  h.record_length = rl;
  std::string out(h.header_length, '\0');
  auto* b = reinterpret_cast<std::uint8_t*>(out.data());
  encode_header(h, b);
  for (std::size_t i = 0; i < n; ++i) {
    DbfDescriptor d;
    std::strncpy(d.name, kFields[i].name, kDbfNameSize);
    d.type = kFields[i].type;
    d.width = kFields[i].width;
    encode_descriptor(d, b + 32 + 32 * i);
  }
  out[h.header_length - 1] = 0x0D;
  for (const Address& a : rows) {
    char amount[16];
    std::snprintf(amount, sizeof amount, "%8d", a.amount);
    out += " " + padded(a.fname, 15) + padded(a.lname, 20) + padded(a.addres, 25) + padded(a.city, 20) +
           padded(a.state, 3) + padded(a.zip, 5) + padded(a.wphone, 13) + padded(a.hphone, 13) + amount;
  }
  out += '\x1A';
  return out;
}

// FOUND() := not (BOF() or EOF() or the table is empty).
void found_rule() {
  settings.found_flag = (bof_of(&adr->def) == 1 || eof(&adr->def) == 1) ? 0 : 1;
}
void continuation(void*) {
  skip_records(adr->def, 1);
  found_rule();
}

}  // namespace

std::string trimmed(const char* value) {
  std::string s(value);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

void ReportTest::SetUp() {
  dir_.emplace("zam-report");
  for (const char* v : {"ZAM_LPT1", "ZAM_LPT2", "ZAM_LPT3", "ZAM_LPT4"}) unsetenv(v);
  settings = RuntimeSettings{};
  settings.date_format = 4;  // SET DATE GERMAN
  reset_close_registry();
  close_at_exit_init();
  reset_index_hooks();
  echo_hook_1 = echo_hook_2 = nullptr;
  printer_sinks_reset();
  printer_state = PrinterState{};
  printer_out_hook = printer_write;
  printer_goto_hook = printer_goto;
  end_.run([] { set_printer("LPT1"); });
  console_.emplace();
  keys_.emplace();
}

void ReportTest::TearDown() {
  end_.run([] {
    close_databases();
    echo_close(1);
    echo_close(2);
  });
  if (printer_state.printer_handle != 4) dos_services().close(printer_state.printer_handle);
  printer_state = PrinterState{};
  printer_out_hook = nullptr;
  printer_goto_hook = nullptr;
  printer_sinks_reset();
  reset_close_registry();
  reset_index_hooks();
  console_.reset();
  keys_.reset();
  adr = nullptr;
  table_.reset();
  dir_.reset();
}

void ReportTest::open_addresses(const std::vector<Address>& rows) {
  {
    std::ofstream out("ADR.DBF", std::ios::binary | std::ios::trunc);
    out << table_bytes(rows);
  }
  table_ = std::make_unique<AddressTable>();
  adr = table_.get();
  run([] {
    use_table(adr->def);
    go_top(adr->def);
    found_rule();
    set_continuation(adr->def, continuation, nullptr);
  });
}

void ReportTest::keys(std::initializer_list<std::uint16_t> k) { keys_->assign(k); }

std::string ReportTest::file(const std::string& name) { return read_host_file(name); }

std::string ReportTest::printed() { return file("lpt1.prn"); }

std::string& ReportTest::screen() { return ConsoleCapture::text; }

}  // namespace zam::testing
