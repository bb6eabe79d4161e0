#pragma once
// The text video buffer: the stand-in for the PC's display memory at segment
// B800h (colour) or B000h (monochrome), and the BIOS equipment word that
// tells the two apart.
//
// Layout: 25 rows x 80 columns of two-byte cells, character (code page 437)
// then attribute (low nibble foreground, bits 4-6 background, bit 7 blink).
// A cell lives at the linear byte offset row * 160 + column * 2; a column
// past 79 simply lands on the next row.  Only the first 4000 bytes are
// shown.  The buffer holds a whole 64 KiB segment (plus one cell), so any
// 16-bit offset, however far past row 24 or column 79, lands in spare cells
// that absorb the write harmlessly and are never displayed.
//
// Both segments name the same memory: there is one display.  Who owns it:
// this module; everyone may read and write cells directly, the displays
// (video_display.hpp) show the first 4000 bytes when flushed.
#include <cstddef>
#include <cstdint>

namespace zam {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr uint16_t kRowBytes = 160;
inline constexpr uint16_t kScreenBytes = 4000;       // visible part
inline constexpr std::size_t kVideoMemoryBytes = 65536 + 2;

inline constexpr uint16_t kColourSegment = 0xB800;
inline constexpr uint16_t kMonoSegment = 0xB000;

// The display memory (kVideoMemoryBytes bytes).  Never null.
uint8_t* video_memory();

// Linear offset of a cell, wrapping at 16 bits as a real segment offset does.
inline constexpr uint16_t cell_offset(uint16_t row, uint16_t col) {
    return static_cast<uint16_t>(row * kRowBytes + col * 2u);
}

// Cell access for readers (tests, displays).  Any row/col pair is accepted.
uint8_t cell_char(uint16_t row, uint16_t col);
uint8_t cell_attr(uint16_t row, uint16_t col);
void set_cell(uint16_t row, uint16_t col, uint8_t ch, uint8_t attr);

// BIOS data area word 0040:0010h.  Bits 4-5 = 11b announce an 80x25
// monochrome adapter.  The display sets it at start (monochrome when the
// terminal has fewer than 8 colours or NO_COLOR is set); tests may store it.
extern uint16_t bios_equipment_word;
inline constexpr uint16_t kEquipmentMono = 0x0030;
inline constexpr uint16_t kEquipmentColour = 0x0020;

inline bool equipment_is_mono() { return (bios_equipment_word & 0x0030) == 0x0030; }
// B000h when the equipment word says monochrome, else B800h.
inline uint16_t video_segment_from_equipment() {
    return equipment_is_mono() ? kMonoSegment : kColourSegment;
}

// Fill the visible 4000 bytes with blanks in the given attribute (start-up
// state of a display, and for tests).
void video_reset(uint8_t attr = 0x07);

}  // namespace zam
