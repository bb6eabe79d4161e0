#pragma once
// The printer: the DOS device or file that printer output goes to, the
// row and column counters (PROW(), PCOL()), the left margin, EJECT,
// @ row,col positioning while SET DEVICE TO PRINT is on, and the printer
// status test.
//
// Owns: the printer handle (DOS handle 4 at start, then the handle opened by
// set_printer), which it closes when another printer is selected.
// Errors: every printer write goes through the raising DOS gate, so a failed
// write ends the program with the runtime error of the DOS code (a dead
// `|command` printer sink answers a DOS error, see
// runtime/platform/printer_sink.hpp).  set_printer raises the DOS code when
// the name can be neither opened nor created.
#include <cstdint>

namespace zam {

// Printer state, exposed for PROW()/PCOL() and for tests.
struct PrinterState {
  uint16_t printer_handle = 4;   // DOS handle printer output is written to
  int16_t printer_is_file = 0;   // 1: the handle is a disk file, not a device
  int16_t printer_margin = 0;    // blanks at the start of every new line
  int16_t printer_row = 0;       // PROW(): lines since the last form feed
  int16_t printer_col = 0;       // PCOL(): characters since the last CR
  uint8_t last_char = 0;         // last character printer_write examined
};
extern PrinterState printer_state;

// Initialiser of the printer module (start-up priority 6): fills
// printer_out_hook and printer_goto_hook, chains settings.exit_hook so that
// program end hands a pending piped job to the spooler, closes DOS handle 4
// and selects the default printer "LPT1".
void printer_init();

// SET PRINTER TO name; nullptr selects "LPT1".  Closes the previous handle
// (unless it is 4; failures ignored), opens the name for reading and writing
// or else creates it, and asks DOS whether it is a device or a disk file.
// A plain file is written from its start (existing bytes past the new text
// stay).  Row, column and margin keep their values.  Ends a pending piped
// printer job.  Neither open nor create: runtime error with the DOS code.
void set_printer(const char* name);

// Writes the string to the printer in chunks ending at each line feed,
// counting rows and columns: CR sets the column to 0; LF adds a row and,
// when it follows a CR (also one that ended the previous call), is followed
// by `printer_margin` one-byte writes of a blank; FF sets the row to 0; any
// other character adds a column.  Margin blanks are not counted.
void printer_write(const char* text);

// EJECT: printer_write of CR FF (CR LF on a disk file), then row := 0, and
// the printer sink ends its piped job so the spooler prints at once.
void eject();

// @ row,col on the printer: line feeds down to the row (a row above the
// current one costs an eject first), then blanks to the column; a column to
// the left goes back with CR + margin on a device, with CR LF (row kept) on
// a file.
void printer_goto(int16_t row, int16_t col);

// SET MARGIN TO *margin.
void set_margin(const int16_t* margin);
int16_t prow();                 // PROW()
int16_t pcol();                 // PCOL()
uint16_t printer_handle_of();   // the current printer handle

// 1 when the BIOS status of the first parallel port reports ready (bit 7 not
// busy and bit 4 selected set, bit 5 out of paper and bit 3 I/O error clear),
// whatever set_printer selected; else 0.
int16_t printer_ready_from_status(uint8_t status);
int16_t printer_ready();

}  // namespace zam
