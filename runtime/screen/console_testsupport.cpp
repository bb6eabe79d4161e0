#include "runtime/screen/console_testsupport.hpp"

#include <cstdlib>
#include <deque>

#include <gtest/gtest.h>

#include "runtime/core/settings.hpp"
#include "runtime/platform/printer_sink.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/printer.hpp"

namespace zam {

ConsoleTestDir::ConsoleTestDir() {
  for (const char* v : {"ZAM_LPT1", "ZAM_LPT2", "ZAM_LPT3", "ZAM_LPT4"}) unsetenv(v);
  printer_sinks_reset();
  printer_state = PrinterState{};
  settings.console_on = 1;
  settings.print_on = 0;
  settings.device_is_printer = 0;
  settings.safety_on = 0;
  settings.alternate_on = 0;
  echo_hook_1 = echo_hook_2 = nullptr;
  printer_out_hook = nullptr;
  printer_goto_hook = nullptr;
}

ConsoleTestDir::~ConsoleTestDir() {
  printer_sinks_reset();
  for (const char* v : {"ZAM_LPT1", "ZAM_LPT2", "ZAM_LPT3", "ZAM_LPT4"}) unsetenv(v);
}

std::vector<std::string> WriteRecorder::pieces(DosHandle handle) const {
  std::vector<std::string> out;
  for (const auto& w : writes) {
    if (w.first == handle) out.push_back(w.second);
  }
  return out;
}

namespace {

std::deque<uint16_t> script;
uint16_t pending = 0;

void arrive() {
  if (pending == 0 && !script.empty()) {
    pending = script.front();
    script.pop_front();
  }
}

uint16_t scripted_test() { return pending; }

uint16_t scripted_read() {
  arrive();
  if (pending == 0) throw std::runtime_error("key script exhausted");
  uint16_t k = pending;
  pending = 0;
  return k;
}

void scripted_idle() {
  arrive();
  if (pending == 0) throw std::runtime_error("key script exhausted");
}

void capture_string(const char* text) { ConsoleCapture::text += text; }

}  // namespace

ScriptedKeys::ScriptedKeys(std::initializer_list<uint16_t> keys) : saved_(key_source) {
  script.assign(keys.begin(), keys.end());
  pending = 0;
  key_source = KeySource{scripted_test, scripted_read};
  saved_idle_ = set_idle_routine(scripted_idle);
}

ScriptedKeys::~ScriptedKeys() {
  key_source = saved_;
  set_idle_routine(saved_idle_);
  script.clear();
  pending = 0;
}

std::string ConsoleCapture::text;

ConsoleCapture::ConsoleCapture() : saved_(console_driver) {
  text.clear();
  console_driver.put_string = capture_string;
}

ConsoleCapture::~ConsoleCapture() { console_driver = saved_; }

}  // namespace zam
