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
    int b = cp437_detail::text_byte(cp);
    return b < 0 ? 0 : static_cast<uint8_t>(b);
}

void append_utf8(std::string& out, char32_t cp) { cp437_detail::append_utf8(out, cp); }

}  // namespace zam
