#include "runtime/screen/box.hpp"

#include <cstring>

#include "runtime/platform/video_buffer.hpp"

namespace zam {

namespace {
// The video segment is looked up from the equipment word on every call;
// both segments are the one buffer here, so the lookup only decides nothing
// visible, but keeps the order of the original.
void set_char(int row, int col, uint8_t ch, uint8_t attr) {
    uint8_t* mem = video_memory();
    uint16_t off = cell_offset(static_cast<uint16_t>(row), static_cast<uint16_t>(col));
    mem[off] = ch;
    mem[static_cast<uint16_t>(off + 1)] = attr;
}

void darken(int row, int col) {
    uint8_t* mem = video_memory();
    uint16_t off = cell_offset(static_cast<uint16_t>(row), static_cast<uint16_t>(col));
    mem[static_cast<uint16_t>(off + 1)] &= 0x07;
}
}  // namespace

void draw_box(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, const char* frame,
              const char* fill, uint8_t frame_attr, uint8_t fill_attr, uint16_t shadow) {
    (void)video_segment_from_equipment();
    const int T = top, L = left, B = bottom, R = right;
    int t = T, l = L, b = B, r = R;
    if (shadow & 1) ++t;
    if (shadow & 8) ++l;
    if (shadow & 2) --r;
    if (shadow & 4) --b;
    if (b - t < 1 || r - l < 1) return;

    uint8_t f[8];
    for (int i = 0; i < 8; ++i) f[i] = ' ';
    if (frame != nullptr) {
        for (int i = 0; i < 8 && frame[i] != '\0'; ++i) f[i] = static_cast<uint8_t>(frame[i]);
    }
    // Step 1: the frame.
    set_char(t, l, f[0], frame_attr);
    for (int c = l + 1; c < r; ++c) set_char(t, c, f[1], frame_attr);
    set_char(t, r, f[2], frame_attr);
    for (int y = t + 1; y < b; ++y) set_char(y, r, f[3], frame_attr);
    set_char(b, r, f[4], frame_attr);
    for (int c = r - 1; c > l; --c) set_char(b, c, f[5], frame_attr);
    set_char(b, l, f[6], frame_attr);
    for (int y = b - 1; y > t; --y) set_char(y, l, f[7], frame_attr);

    // Step 2: the fill; the pattern position runs on from row to row.
    if (fill != nullptr && fill[0] != '\0' && b - t >= 2 && r - l >= 2) {
        const std::size_t n = std::strlen(fill);
        std::size_t k = 0;
        for (int y = t + 1; y < b; ++y) {
            for (int c = l + 1; c < r; ++c) {
                set_char(y, c, static_cast<uint8_t>(fill[k]), fill_attr);
                if (++k == n) k = 0;
            }
        }
    }

    // Step 3: shadow strips, offset one cell toward the shadowed corner.
    // Vertical strips cover the corner; horizontal strips stop short of it.
    const bool upward = (shadow & 1) && !(shadow & 4);
    const int v_from = upward ? T : T + 1;
    const int v_to = upward ? B - 1 : B;
    if (shadow & 2)
        for (int y = v_from; y <= v_to; ++y) darken(y, R);
    if (shadow & 8)
        for (int y = v_from; y <= v_to; ++y) darken(y, L);
    if (shadow & 4)
        for (int c = L + 1; c <= R - 1; ++c) darken(B, c);
    if (shadow & 1)
        for (int c = L + 1; c <= R - 1; ++c) darken(T, c);
}

}  // namespace zam
