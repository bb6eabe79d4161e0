#include "runtime/platform/video_glyphs.hpp"

#include "runtime/values/cp437.hpp"

namespace zam {

// The tables are the header-only ones of the values layer, so the platform
// layer needs no link to it.
char32_t glyph_of(uint8_t b) {
    if (b == 0) return U' ';
    if (b < 0x20) return cp437_detail::kControlGlyphs[b];
    if (b < 0x7F) return b;
    if (b == 0x7F) return 0x2302;
    if (b == 0xFF) return U' ';  // the PC's non-breaking space shows blank
    return cp437_detail::kHigh[b - 0x80];
}

uint8_t cp437_of(char32_t cp) {
    if (cp < 0x80) return static_cast<uint8_t>(cp);
    switch (cp) {  // look-alikes people type for the PC's Greek letters
        case 0x03B2: return 0xE1;
        case 0x03BC: return 0xE6;
        case 0x2126: return 0xEA;
        default: break;
    }
    for (int i = 0; i < 128; ++i)
        if (cp437_detail::kHigh[i] == cp) return static_cast<uint8_t>(0x80 + i);
    return 0;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace zam
