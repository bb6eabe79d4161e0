#pragma once
// Console routing: every line-wise string the runtime writes ("?" output,
// the SAFETY questions, report and label lines) goes through console_write,
// which hands the whole string, in this order, to
//   1. echo_hook_1 when set (the alternate file, echo_channel.hpp),
//   2. echo_hook_2 when set (the TO FILE file of reports and labels),
//   3. printer_out_hook when settings.print_on is 1 (printer_write),
//   4. console_put_string (the screen) when settings.console_on is 1.
// The echo files therefore receive text even while printing and the
// console are off.  console_write has no failure of its own; a receiver
// may raise a runtime error (a failing printer or file write).
//
// Strings are zero-terminated code page 437 byte strings.
#include <cstdint>

namespace zam {

// Hook slots.  nullptr means "not set" (the far pointer with offset FFFFh).
using ConsoleStringHook = void (*)(const char* text);
using PrinterGotoHook = void (*)(int16_t row, int16_t col);

extern ConsoleStringHook echo_hook_1;  // set by echo_open(1, ...)
extern ConsoleStringHook echo_hook_2;  // set by echo_open(2, ...)
// Filled by printer_init (printer.hpp) with printer_write / printer_goto.
// SAY output calls printer_out_hook character by character and
// set_cursor_position calls printer_goto_hook while
// settings.device_is_printer is 1.  Unset, they do nothing.
extern ConsoleStringHook printer_out_hook;
extern PrinterGotoHook printer_goto_hook;

// Routes the string (above).  A null text writes nothing.
void console_write(const char* text);
// console_write of carriage return and line feed.
void console_newline();
// console_write of one blank.
void console_blank();
// console_write of the text cut or padded with blanks to exactly `width`
// characters.  width -1 (FFFFh) writes the text as it is; widths above 255
// count as 255; width 0 writes nothing.
void console_write_width(int16_t width, const char* text);

// SET PRINT ON/OFF and SET DEVICE TO PRINT/SCREEN (plain stores).
void set_print(int16_t value);
void set_device(int16_t value);

}  // namespace zam
