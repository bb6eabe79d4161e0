#include "runtime/platform/host_text.hpp"

#include "runtime/platform/video_glyphs.hpp"
#include "runtime/values/cp437.hpp"

namespace zam {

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
        char32_t cp = 0;
        if (!cp437_detail::next_utf8(utf8.data(), utf8.size(), i, cp)) {
            out += missing;
            all = false;
            ++i;
            continue;
        }
        int b = cp437_detail::text_byte(cp);
        if (b < 0) {
            out += missing;
            all = false;
        } else {
            out += static_cast<char>(b);
        }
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
