#include "runtime/platform/video_bios.hpp"

#include <algorithm>
#include <cstring>

#include "runtime/platform/video_buffer.hpp"
#include "runtime/platform/video_display.hpp"

namespace zam {

namespace {
CursorShape g_shape{6, 7};
BiosCursor g_cursor{0, 0};
uint8_t g_border = 0;

// The BIOS clips windows to the screen; so do we, so a scroll never moves
// cells of the spare area into view.
struct Window { int top, left, bottom, right; };
bool clip(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, Window& w) {
    w.top = top;
    w.left = left;
    w.bottom = std::min<int>(bottom, kScreenRows - 1);
    w.right = std::min<int>(right, kScreenCols - 1);
    return w.top <= w.bottom && w.left <= w.right;
}

void blank_row(uint8_t* mem, int r, const Window& w, uint8_t attr) {
    for (int c = w.left; c <= w.right; ++c) {
        mem[r * kRowBytes + c * 2] = ' ';
        mem[r * kRowBytes + c * 2 + 1] = attr;
    }
}

void copy_row(uint8_t* mem, int to, int from, const Window& w) {
    std::memmove(mem + to * kRowBytes + w.left * 2, mem + from * kRowBytes + w.left * 2,
                 static_cast<size_t>(w.right - w.left + 1) * 2);
}
}  // namespace

void bios_set_cursor_shape(uint8_t start_line, uint8_t end_line) { g_shape = {start_line, end_line}; }
CursorShape bios_cursor_shape() { return g_shape; }

void bios_set_cursor_position(uint8_t row, uint8_t col) { g_cursor = {row, col}; }
BiosCursor bios_cursor_position() { return g_cursor; }

void bios_scroll_up(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
                    uint8_t attr) {
    Window w;
    if (!clip(top, left, bottom, right, w)) return;
    uint8_t* mem = video_memory();
    int height = w.bottom - w.top + 1;
    int n = (lines == 0 || lines > height) ? height : lines;
    for (int r = w.top; r + n <= w.bottom; ++r) copy_row(mem, r, r + n, w);
    for (int r = w.bottom - n + 1; r <= w.bottom; ++r) blank_row(mem, r, w, attr);
}

void bios_scroll_down(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
                      uint8_t attr) {
    Window w;
    if (!clip(top, left, bottom, right, w)) return;
    uint8_t* mem = video_memory();
    int height = w.bottom - w.top + 1;
    int n = (lines == 0 || lines > height) ? height : lines;
    for (int r = w.bottom; r - n >= w.top; --r) copy_row(mem, r, r - n, w);
    for (int r = w.top; r < w.top + n; ++r) blank_row(mem, r, w, attr);
}

void bios_teletype(uint8_t ch) {
    if (ch == 0x07) display_bell();
}

void bios_set_border(uint8_t colour) { g_border = colour; }
uint8_t bios_border() { return g_border; }

}  // namespace zam
