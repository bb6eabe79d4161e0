// The printer module.
//
// State (PrinterState): the handle printer output goes to (4 until
// printer_init selects "LPT1"), whether it is a disk file, the margin, and
// the row and column counters with the last character examined.
//   printer_write  counts CR/LF/FF and other characters, writes each chunk
//                  that ends in LF, then the margin after a CR LF pair
//   eject          row := 0 (and the piped job of the sink ends)
//   set_printer    handle := new one; row, column and margin run on
#include "runtime/screen/printer.hpp"

#include <cstring>

#include "runtime/core/settings.hpp"
#include "runtime/platform/printer_sink.hpp"
#include "runtime/screen/console_dos.hpp"
#include "runtime/screen/console_write.hpp"

namespace zam {

PrinterState printer_state;

namespace {

constexpr char CR = '\r', LF = '\n', FF = '\f';

void write_bytes(const char* data, size_t length) {
  if (length == 0) return;
  dos_write_raising(printer_state.printer_handle, data, length);
}

void write_margin() {
  for (int16_t i = 0; i < printer_state.printer_margin; ++i) write_bytes(" ", 1);
}

// The exit hook that was in place before the printer module plugged in.
CoreHook previous_exit_hook = nullptr;

// Program end: a piped job still open goes to the spooler now, then the
// previous exit hook runs.
void printer_exit() {
  printer_sinks_end_jobs();
  if (previous_exit_hook != nullptr) previous_exit_hook();
}

}  // namespace

void printer_init() {
  printer_out_hook = printer_write;
  printer_goto_hook = printer_goto;
  if (settings.exit_hook != printer_exit) {
    previous_exit_hook = settings.exit_hook;
    settings.exit_hook = printer_exit;
  }
  dos_close_plain(4);
  printer_state.printer_handle = 4;
  set_printer(nullptr);
}

void set_printer(const char* name) {
  if (printer_state.printer_handle != 4) dos_close_plain(printer_state.printer_handle);
  // The old printer's job is complete: let its spooler print it now.
  printer_sinks_end_jobs();
  const char* target = name != nullptr ? name : "LPT1";
  DosAnswer opened = dos_open_plain(target, dos_open_read_write);
  if (!opened.ok) opened = dos_create_plain(target);
  if (!opened.ok) {
    dos_raise_code(opened.error);
    return;
  }
  DosAnswer info = dos_device_info_plain(static_cast<uint16_t>(opened.value));
  printer_state.printer_is_file = (info.ok && (info.value & 0x80) != 0) ? 0 : 1;
  printer_state.printer_handle = static_cast<uint16_t>(opened.value);
}

void printer_write(const char* text) {
  if (text == nullptr) return;
  PrinterState& p = printer_state;
  const char* chunk = text;
  const char* s = text;
  for (; *s != '\0'; ++s) {
    char c = *s;
    uint8_t before = p.last_char;
    p.last_char = static_cast<uint8_t>(c);
    if (c == CR) {
      p.printer_col = 0;
    } else if (c == LF) {
      ++p.printer_row;
      write_bytes(chunk, static_cast<size_t>(s + 1 - chunk));
      chunk = s + 1;
      // `before` is the previous call's last character when the line feed
      // opens this call, so a CR and LF split over two calls still brings
      // the margin.
      if (before == static_cast<uint8_t>(CR)) write_margin();
    } else if (c == FF) {
      p.printer_row = 0;
    } else {
      ++p.printer_col;
    }
  }
  write_bytes(chunk, static_cast<size_t>(s - chunk));
}

void eject() {
  printer_write(printer_state.printer_is_file == 1 ? "\r\n" : "\r\f");
  printer_state.printer_row = 0;
  printer_sinks_end_jobs();
}

void printer_goto(int16_t row, int16_t col) {
  PrinterState& p = printer_state;
  // A negative row has no line to go to; without this guard the eject loop
  // below would never reach it.
  if (row >= 0) {
    while (row != p.printer_row) {
      if (row > p.printer_row) {
        for (int n = row - p.printer_row; n > 0; --n) printer_write("\r\n");
      } else {
        eject();
      }
    }
  }
  int blanks;
  if (col >= p.printer_col) {
    blanks = col - p.printer_col;
  } else {
    if (p.printer_is_file == 1) {
      // A file cannot go back: start a new line, counted as the same row.
      --p.printer_row;
      printer_write("\r\n");
    } else {
      printer_write("\r");
      write_margin();
    }
    blanks = col;
  }
  for (; blanks > 0; --blanks) printer_write(" ");
}

void set_margin(const int16_t* margin) {
  if (margin != nullptr) printer_state.printer_margin = *margin;
}

int16_t prow() { return printer_state.printer_row; }

int16_t pcol() { return printer_state.printer_col; }

uint16_t printer_handle_of() { return printer_state.printer_handle; }

int16_t printer_ready_from_status(uint8_t status) {
  return ((status & 0x80) != 0 && (status & 0x10) != 0 && (status & 0x20) == 0 &&
          (status & 0x08) == 0)
             ? 1
             : 0;
}

int16_t printer_ready() {
  // Always the first port, whatever set_printer selected.
  return printer_ready_from_status(printer_bios_status(0));
}

}  // namespace zam
