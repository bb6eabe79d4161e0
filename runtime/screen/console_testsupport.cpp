#include "runtime/screen/console_testsupport.hpp"

#include <cstdlib>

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

}  // namespace zam
