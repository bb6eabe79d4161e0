#pragma once
// Byte-coded display lists (the status line is drawn from them).
//
//   00h                    end of list
//   01h x                  following cells in standard_color (x ignored)
//   05h x                  following cells in enhanced_color (x ignored)
//   02h lo hi              write position := 16-bit linear offset
//   03h lo hi c            character c, count times, advancing
//   04h lo hi c slo shi    character c, count times, adding stride bytes
//                          after each (stride 160 = vertical run)
//   any other byte         that character with the selected attribute
// 16-bit operands are little-endian.  Starts with standard_color at offset
// 0.  Cells are stored in the video buffer (no retrace wait is needed here:
// there is no snow to avoid).  Errors: none; writes past the screen land in
// the spare cells.
#include <cstdint>

namespace zam {

void draw_display_list(const uint8_t* list);

// Hook slot of the display-list module; nullptr (the default) draws nothing.
// Callers that must work without the module call through it.
using DisplayListHook = void (*)(const uint8_t* list);
extern DisplayListHook display_list_hook;
// Initialiser of the console record (start-up priority 5): fills
// display_list_hook with draw_display_list, then runs console_init.
void console_module_init();

}  // namespace zam
