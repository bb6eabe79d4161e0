#include "runtime/platform/host_text.hpp"

#include "runtime/platform/video_glyphs.hpp"
#include "runtime/values/cp437.hpp"

namespace zam {

namespace {

// Code page 437 bytes 80h-FFh as Unicode: the values layer's header-only
// table, so names, output and the screen agree on every glyph.
int dos_byte_of(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (int i = 0; i < 128; ++i)
        if (cp437_detail::kHigh[i] == cp) return 0x80 + i;
    return -1;
}

}  // namespace

std::string host_text_from_dos(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (unsigned char c : cp437) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            append_utf8(out, cp437_detail::kHigh[c - 0x80]);
    }
    return out;
}

bool dos_text_from_host(std::string_view utf8, std::string& out, char missing) {
    out.clear();
    bool all = true;
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        std::size_t len = 0;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        }
        bool good = len != 0 && i + len <= utf8.size();
        for (std::size_t k = 1; good && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) good = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!good) {
            out += missing;
            all = false;
            ++i;
            continue;
        }
        int b = dos_byte_of(cp);
        if (b < 0) {
            out += missing;
            all = false;
        } else {
            out += static_cast<char>(b);
        }
        i += len;
    }
    return all;
}

std::uint8_t dos_name_upper(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
    switch (c) {
        case 0x81: return 0x9A;  // ü Ü
        case 0x82: return 0x90;  // é É
        case 0x84: return 0x8E;  // ä Ä
        case 0x86: return 0x8F;  // å Å
        case 0x87: return 0x80;  // ç Ç
        case 0x91: return 0x92;  // æ Æ
        case 0x94: return 0x99;  // ö Ö
        case 0xA4: return 0xA5;  // ñ Ñ
        default: return c;
    }
}

}  // namespace zam
