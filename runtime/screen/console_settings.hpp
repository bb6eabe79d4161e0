#pragma once
// Fields of RuntimeSettings owned by console routing, the printer and the
// text files, with their start values.  RuntimeSettings
// (runtime/core/settings.hpp) inherits this struct, so a program writes
// `settings.print_on = 1;` for SET PRINT ON.
#include <cstdint>

namespace zam {

struct ConsoleSettings {
  // SET CONSOLE: console text goes to the screen.
  int16_t console_on = 1;
  // SET PRINT: console text also goes to the printer.
  int16_t print_on = 0;
  // SET DEVICE TO PRINT: @ row,col and SAY output go to the printer.
  int16_t device_is_printer = 0;
  // SET SAFETY: ask before an existing file is overwritten or replaced.
  int16_t safety_on = 0;
  // SET ALTERNATE ON: the alternate file (echo channel 1) receives console text.
  int16_t alternate_on = 0;
};

}  // namespace zam
