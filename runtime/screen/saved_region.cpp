// Saved regions and the screen stack.
//
// Block layouts (little-endian 16-bit words, written one by one):
//   saved region:  +0 top, +2 left, +4 bottom, +6 right, +16 cells
//   stack entry:   +0 link to the entry below (32 bits, 0 = none),
//                  +4 own segment (32 bits), +8 top, +10 left, +12 width,
//                  +14 height, +16 cells
// The link and handle are arena segments, which are 32 bits wide here (the
// arena may be larger than a real-mode megabyte), so the entry header has
// 16 bytes instead of 14.
// Stack invariant: g_top is the newest entry's segment or 0 when empty.
#include "runtime/screen/saved_region.hpp"

#include "runtime/core/arena.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/platform/video_buffer.hpp"

namespace zam {

namespace {

uint32_t g_top = 0;
int g_depth = 0;

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put32(uint8_t* p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}
uint32_t get32(const uint8_t* p) { return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16); }

// Copy a rectangle between the screen and `cells`, row by row.
void copy_out(int top, int left, int rows, int cols, uint8_t* cells) {
    const uint8_t* mem = video_memory();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            uint16_t off = cell_offset(static_cast<uint16_t>(top + r), static_cast<uint16_t>(left + c));
            *cells++ = mem[off];
            *cells++ = mem[static_cast<uint16_t>(off + 1)];
        }
}

void copy_in(int top, int left, int rows, int cols, const uint8_t* cells) {
    uint8_t* mem = video_memory();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            uint16_t off = cell_offset(static_cast<uint16_t>(top + r), static_cast<uint16_t>(left + c));
            mem[off] = *cells++;
            mem[static_cast<uint16_t>(off + 1)] = *cells++;
        }
}

int span(uint16_t from, uint16_t to) { return to >= from ? to - from + 1 : 0; }

}  // namespace

ScreenHandle save_screen_region(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right) {
    const int rows = span(top, bottom), cols = span(left, right);
    const uint32_t paragraphs = static_cast<uint32_t>(rows * cols * 2) / 16 + 2;
    ArenaGrant g = alloc_fixed(paragraphs);
    uint8_t* p = static_cast<uint8_t*>(g.data);
    if (p == nullptr) return 0;
    put16(p + 0, top);
    put16(p + 2, left);
    put16(p + 4, bottom);
    put16(p + 6, right);
    copy_out(top, left, rows, cols, p + 16);
    return g.segment;
}

void restore_screen_region(ScreenHandle handle) {
    const uint8_t* p = static_cast<const uint8_t*>(mem_pointer(handle));
    const uint16_t top = get16(p), left = get16(p + 2), bottom = get16(p + 4), right = get16(p + 6);
    copy_in(top, left, span(top, bottom), span(left, right), p + 16);
    mem_free(handle);
}

void push_screen(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right) {
    const int rows = span(top, bottom), cols = span(left, right);
    const uint32_t paragraphs = static_cast<uint32_t>(rows * cols * 2 + 16 + 15) / 16;
    ArenaGrant g = alloc_fixed(paragraphs);
    uint8_t* p = static_cast<uint8_t*>(g.data);
    if (p == nullptr) return;
    put32(p + 0, g_top);
    put32(p + 4, g.segment);
    put16(p + 8, top);
    put16(p + 10, left);
    put16(p + 12, static_cast<uint16_t>(cols));
    put16(p + 14, static_cast<uint16_t>(rows));
    copy_out(top, left, rows, cols, p + 16);
    g_top = g.segment;
    ++g_depth;
}

void push_screen() { push_screen(0, 0, kScreenRows - 1, kScreenCols - 1); }

namespace {
// Writes the top entry back; false (after runtime error 278) when empty.
bool write_back_top() {
    if (g_top == 0) {
        runtime_error(278);
        return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(mem_pointer(g_top));
    copy_in(get16(p + 8), get16(p + 10), get16(p + 14), get16(p + 12), p + 16);
    return true;
}
}  // namespace

void pop_screen() {
    if (!write_back_top()) return;
    const uint8_t* p = static_cast<const uint8_t*>(mem_pointer(g_top));
    uint32_t below = get32(p);
    uint32_t self = get32(p + 4);
    g_top = below;
    --g_depth;
    mem_free(self);
}

void peek_screen() { write_back_top(); }

int screen_stack_depth() { return g_depth; }

}  // namespace zam
