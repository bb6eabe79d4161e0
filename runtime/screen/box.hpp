#pragma once
// Framed, filled boxes with shadows.
//
// draw_box(top, left, bottom, right, frame, fill, frame_attr, fill_attr,
//          shadow):
//   frame: 8 characters top-left, top, top-right, right, bottom-right,
//     bottom, bottom-left, left (e.g. "┌─┐│┘─└│" in code page 437).
//   fill: pattern of any length; "" or nullptr = no fill.  The pattern runs
//     on across rows (its position carries over to the next inner row).
//   shadow: bits 1 top, 2 right, 4 bottom, 8 left; each shadow side takes
//     one row/column of the rectangle for its strip, whose cells keep their
//     characters and get attribute & 07h.
// Boxes smaller than 2 x 2 after the shadow are not drawn.  Errors: none;
// the video segment is taken from the equipment word on every call.
#include <cstdint>

namespace zam {

void draw_box(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, const char* frame,
              const char* fill, uint8_t frame_attr, uint8_t fill_attr, uint16_t shadow);

}  // namespace zam
