#pragma once
// Whole-screen clearing and window scrolling.
//
// clear_screen (CLS / CLEAR): all 2000 cells become blanks in
//   standard_color (one block fill); console and hardware cursor to 0,0.
// scroll_window: the window scrolls one line up (up flag 1) or down
//   (otherwise) through BIOS services 06h/07h, the new line blank in
//   standard_color.
// Errors: none; coordinates are trusted.
#include <cstdint>

namespace zam {

void clear_screen();
void scroll_window(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t up);

}  // namespace zam
