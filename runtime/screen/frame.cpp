#include "runtime/screen/frame.hpp"

#include "runtime/core/settings.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {

namespace {
// top-left, top-right, vertical, horizontal, bottom-left, bottom-right
constexpr uint8_t kDouble[6] = {0xC9, 0xBB, 0xBA, 0xCD, 0xC8, 0xBC};
constexpr uint8_t kSingle[6] = {0xDA, 0xBF, 0xB3, 0xC4, 0xC0, 0xD9};

void cell_at(int row, int col, uint8_t ch) {
    console_cursor = cell_offset(static_cast<uint16_t>(row), static_cast<uint16_t>(col));
    put_cell(ch, settings.standard_color);
}
}  // namespace

void frame_region(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t clear,
                  uint16_t double_line) {
    if (clear == 1) {
        auto b = [](uint16_t v) { return static_cast<uint8_t>(v > 0xFF ? 0xFF : v); };
        bios_scroll_up(0, b(top), b(left), b(bottom), b(right), settings.standard_color);
        return;
    }
    const uint8_t* ch = double_line == 1 ? kDouble : kSingle;
    const int t = top, l = left, b = bottom, r = right;
    if (t == b) {
        for (int c = l; c <= r; ++c) cell_at(t, c, ch[3]);
        return;
    }
    if (l == r) {
        for (int y = t; y <= b; ++y) cell_at(y, l, ch[2]);
        return;
    }
    cell_at(t, l, ch[0]);
    for (int c = l + 1; c <= r - 1; ++c) cell_at(t, c, ch[3]);
    cell_at(t, r, ch[1]);
    for (int y = t + 1; y <= b; ++y) cell_at(y, r, ch[2]);
    for (int y = t + 1; y <= b; ++y) cell_at(y, l, ch[2]);
    cell_at(b, l, ch[4]);
    for (int c = l + 1; c <= r - 1; ++c) cell_at(b, c, ch[3]);
    cell_at(b, r, ch[5]);
}

}  // namespace zam
