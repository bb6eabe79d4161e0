#include "runtime/platform/video_buffer.hpp"

#include <cstring>

namespace zam {

namespace {
// One segment for both adapters; the tail past 4000 bytes is the spare area
// that absorbs writes beyond row 24 / column 79.
alignas(16) uint8_t g_video[kVideoMemoryBytes];
struct InitialBlank {
    InitialBlank() { video_reset(0x07); }
} g_initial_blank;
}  // namespace

uint16_t bios_equipment_word = kEquipmentColour;

uint8_t* video_memory() { return g_video; }

uint8_t cell_char(uint16_t row, uint16_t col) { return g_video[cell_offset(row, col)]; }
uint8_t cell_attr(uint16_t row, uint16_t col) { return g_video[cell_offset(row, col) + 1]; }

void set_cell(uint16_t row, uint16_t col, uint8_t ch, uint8_t attr) {
    uint16_t off = cell_offset(row, col);
    g_video[off] = ch;
    g_video[off + 1] = attr;
}

void video_reset(uint8_t attr) {
    for (uint16_t off = 0; off < kScreenBytes; off += 2) {
        g_video[off] = ' ';
        g_video[off + 1] = attr;
    }
}

}  // namespace zam
