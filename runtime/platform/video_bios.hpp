#pragma once
// BIOS video services (interrupt 10h) used by the runtime: cursor shape,
// cursor position, window scrolling, teletype (only for the bell) and the
// border colour.  They act on the video buffer (video_buffer.hpp) and on the
// state the displays show (hardware cursor, bell count, border).
//
// Errors: none; coordinates are trusted like the BIOS trusts them (windows
// are clipped to the 80 x 25 screen so a scroll never leaves the buffer).
#include <cstdint>

namespace zam {

// Service 01h.  Start line bit 5 set (20h) hides the cursor.  Lines 6-7 are
// the colour adapter's underline cursor, 12-13 the monochrome one.
void bios_set_cursor_shape(uint8_t start_line, uint8_t end_line);
struct CursorShape { uint8_t start_line; uint8_t end_line; };
CursorShape bios_cursor_shape();
inline bool cursor_shape_hidden(CursorShape s) { return (s.start_line & 0x20) != 0; }

// Service 02h / 03h, page 0.  The position is where the display shows the
// hardware cursor.
void bios_set_cursor_position(uint8_t row, uint8_t col);
struct BiosCursor { uint8_t row; uint8_t col; };
BiosCursor bios_cursor_position();

// Service 06h (up) / 07h (down): scroll the window top..bottom, left..right
// by `lines` rows, filling the new rows with blanks in `attr`; lines 0 (or
// more than the window height) blanks the whole window.
void bios_scroll_up(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
                    uint8_t attr);
void bios_scroll_down(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
                      uint8_t attr);

// Service 0Eh.  The runtime uses it for the bell (07h) only: the display
// sounds its bell; other characters are ignored.
void bios_teletype(uint8_t ch);

// Service 0Bh, sub-function 0: border colour.  Terminals have no border;
// the value is kept so it can be read back.
void bios_set_border(uint8_t colour);
uint8_t bios_border();

}  // namespace zam
