#pragma once
// The direct-video console driver: teletype output into the video buffer,
// the console cursor, the driver table, the cursor shape.
//
// State (owned here):
//   console_cursor  16-bit linear offset of the next cell (0..4000); the
//                   hardware cursor follows it after every write.
//   screen_segment  B000h or B800h, chosen by console_init from the BIOS
//                   equipment word.
//   console_driver  the four entry points the console routing and
//                   set_cursor_position call indirectly; empty until
//                   console_init fills it.
//
// console_put_char (one character):
//   1. cursor >= 4000: scroll up one line, cursor := 3840 (so the screen
//      scrolls when the next character arrives, not when the last cell fills)
//   2. CR: start of row.  LF: one row down, at row 24 scroll up instead.
//      TAB: blanks up to the next multiple-of-8 column (at least one).
//      BEL: the display's bell, nothing stored, hardware cursor untouched.
//      Anything else (NUL and other control codes too) is stored as a glyph
//      in standard_color and the cursor advances.
//   3. hardware cursor := console cursor.
// console_put_string (NUL-terminated): as above per character, but the
//   end-of-screen check follows each stored cell (the bottom-right cell
//   scrolls at once) and the hardware cursor moves once, at the end.  A
//   cursor already past the last cell (left so by console_put_char) scrolls
//   before the first character, so no character is stored out of sight.
//   It also lets the display catch up (screen_flush_if_due).
// Scrolling up moves rows 1-24 to 0-23 and blanks row 24 in standard_color.
#include <cstdint>

namespace zam {

struct ConsoleDriver {
    void (*put_char)(uint8_t ch) = nullptr;
    void (*put_string)(const char* text) = nullptr;
    uint16_t (*get_cursor)() = nullptr;   // linear offset
    void (*set_cursor)(uint16_t row, uint16_t col) = nullptr;
};
extern ConsoleDriver console_driver;

extern uint16_t console_cursor;
extern uint16_t screen_segment;

// Installs the driver table, opens the display (video_display.hpp), chooses
// screen_segment and takes the start position from the BIOS cursor.
// Safe to call more than once.
void console_init();

void console_put_char(uint8_t ch);
void console_put_string(const char* text);

// Store one cell (character, attribute) at console_cursor and advance it by
// one cell.  No scrolling, no hardware cursor move.  The writer of
// frame_region and of the field display.
void put_cell(uint8_t ch, uint8_t attr);

// Scroll the whole screen up one line (blank row 24 in standard_color).
void scroll_screen_up();

struct ScreenPosition { uint16_t row; uint16_t col; };

// Console cursor and hardware cursor to (row, col).  While the output device
// is the printer (settings.device_is_printer 1) the call goes to
// printer_goto_hook (console_write.hpp) instead.
void set_cursor_position(uint16_t row, uint16_t col);
// The console cursor as row (offset / 160) and column (remainder / 2).
ScreenPosition get_cursor_position();
uint16_t row();
uint16_t col();

// cursor_visible := 1; shape lines 6-7 (12-13 at B000h).
void cursor_on();
// cursor_visible := 0; shape 20h/20h (hidden).
void cursor_off();
// 0 when the equipment word shows a monochrome adapter, else 1.
uint16_t is_color_display();

}  // namespace zam
