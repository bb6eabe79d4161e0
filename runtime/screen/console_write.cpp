#include "runtime/screen/console_write.hpp"

#include <cstring>

#include "runtime/core/settings.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {

ConsoleStringHook echo_hook_1 = nullptr;
ConsoleStringHook echo_hook_2 = nullptr;
ConsoleStringHook printer_out_hook = nullptr;
PrinterGotoHook printer_goto_hook = nullptr;

void console_write(const char* text) {
  if (text == nullptr) return;
  // Each receiver gets the whole string, in this fixed order: the echo
  // files first, so they see the text even when nothing else does.
  if (echo_hook_1 != nullptr) echo_hook_1(text);
  if (echo_hook_2 != nullptr) echo_hook_2(text);
  if (settings.print_on == 1 && printer_out_hook != nullptr) printer_out_hook(text);
  if (settings.console_on == 1) {
    if (console_driver.put_string != nullptr) {
      console_driver.put_string(text);
    } else {
      console_put_string(text);
    }
  }
}

void console_newline() { console_write("\r\n"); }

void console_blank() { console_write(" "); }

void console_write_width(int16_t width, const char* text) {
  uint16_t w = static_cast<uint16_t>(width);
  if (w == 0xFFFF) {
    console_write(text);
    return;
  }
  if (w > 255) w = 255;
  if (w == 0) return;
  char buffer[256];
  size_t n = 0;
  if (text != nullptr) {
    while (n < w && text[n] != '\0') {
      buffer[n] = text[n];
      ++n;
    }
  }
  while (n < w) buffer[n++] = ' ';
  buffer[n] = '\0';
  console_write(buffer);
}

void set_print(int16_t value) { settings.print_on = value; }

void set_device(int16_t value) { settings.device_is_printer = value; }

}  // namespace zam
