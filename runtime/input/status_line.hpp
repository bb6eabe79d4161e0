#pragma once
// The scoreboard and the status line: READ's idle routines (installed with
// set_idle_routine while READ waits for a key, and left installed).
//
// scoreboard_idle: nothing when scoreboard_on is 0.  Otherwise the BIOS
//   states of Insert, Num Lock, Caps Lock and Scroll Lock are compared with
//   those last shown (none shown at start) and each changed indicator is
//   rewritten in current_color on row 0: "Einfg" at column 50, "Num" at 56,
//   "Groß" at 62, "Roll" at 68, or as many blanks when off.
//
// status_line_idle: nothing when status_hold is 1.  The line is built as a
//   display list (display_list.hpp) and drawn:
//   status_on 1, row 22 in enhanced_color: "ZAM" at 0-2, "║" at 16 and 21
//     around "<X:>" (X the current drive, DOS 19h) at 17-20, the current
//     work area's table name at 22-44 (23 characters, blank-padded), "║" 46,
//     "Satz:" 47-51, record number "/" record count at 52-64 (13, padded),
//     "║" 65, "Ins" 66-68 by the insert state, "Del" 69-71 by the current
//     record's deletion mark, "║" 72, "Num" 73-75, "Caps" 76-79.  Without an
//     open current table the name and the record part stay blank.
//   status_on 0: the four indicators on row 0 at columns 39 ("Ins"), 42
//     ("Del"), 46 ("Num") and 49 ("Caps") in standard_color, and "Satz Nr."
//     with the record number at row 0, column 0.
//
// Errors: none (a closed table just leaves its parts blank).
#include <cstddef>
#include <cstdint>

namespace zam {

void scoreboard_idle();
// Forget what the scoreboard showed (every indicator is redrawn next time).
void scoreboard_reset();

void status_line_idle();
// The status line's display list (what status_line_idle draws) into `out`
// of `size` bytes; returns the bytes used, the terminating 00h included.
std::size_t build_status_line(uint8_t* out, std::size_t size);

}  // namespace zam
