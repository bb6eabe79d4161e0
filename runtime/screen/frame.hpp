#pragma once
// Lines, frames and region clearing (@ ... CLEAR, @ ... TO ... [DOUBLE]).
//
// frame_region(top, left, bottom, right, clear, double_line):
//   clear 1: the window is blanked in standard_color (BIOS 06h, count 0);
//     the double flag is ignored.
//   otherwise, with put_cell in standard_color, from "╔╗║═╚╝" (double 1)
//   or "┌┐│─└┘":
//     top == bottom: horizontal line left..right (nothing when right < left)
//     left == right: vertical line top..bottom (nothing when bottom < top)
//     else: top-left, top edge, top-right, right side rows top+1..bottom,
//       left side rows top+1..bottom, bottom-left, bottom edge,
//       bottom-right (the bottom corners overwrite the last side cells).
// Errors: none.  Writes past the screen land in the spare cells.
#include <cstdint>

namespace zam {

void frame_region(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t clear,
                  uint16_t double_line);

}  // namespace zam
