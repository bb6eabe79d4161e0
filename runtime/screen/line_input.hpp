#pragma once
// A one-line editor on the screen (used for simple prompts).
//
// line_input(buffer, length): the buffer holds `length` characters (plus a
// terminating NUL) shown at the console cursor, which is the field's start.
// Keys from wait_key: Esc -> 0; Enter -> 1; Tab ignored; Backspace deletes
// left of the cursor; data characters overwrite, or insert (the last
// character falls off) when the BIOS insert flag is set, and the cursor
// advances except on the last position; Home, Left, Right (only onto
// characters), End, Del (text moves left, the vacated last position shows a
// blank) move and edit; other keys are ignored.  Left from column 0 goes to
// column 79 of the row above, Right from column 79 to column 0 of the next
// row (never below row 24).  Echo goes through console_put_char; the cursor
// is put back after each redraw.  The buffer is edited in place.
#include <cstdint>

namespace zam {

uint16_t line_input(char* buffer, uint16_t length);

}  // namespace zam
