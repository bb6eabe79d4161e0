#pragma once
// Code page 437, the character set of every text the system stores, shows
// and prints.
//
// German texts stand in the sources as UTF-8 and become code page 437 bytes
// at compile time:
//
//     say(5, 10, "Zurück"_cp437);           // const char*, static storage
//     constexpr auto t = cp437("Übersicht"); // a Cp437Text object; t.c_str()
//
// A character that code page 437 cannot hold (the euro sign, a Greek letter
// outside the set ...) or malformed UTF-8 stops the compilation.  ASCII
// stays as it is, so "\r\n" and other control codes pass through.
//
// At run time the displays, the keyboard and the host file names convert
// with the two tables below.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zam {

namespace cp437_detail {

// Unicode code points of the bytes 80h-FFh.
inline constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Glyphs the PC shows for the control codes 01h-1Fh (index 0 unused).
inline constexpr char32_t kControlGlyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Byte of a code point for compile-time texts: ASCII as itself, otherwise
// the 80h-FFh table; -1 when code page 437 has no such character.
constexpr int text_byte(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (int i = 0; i < 128; ++i)
        if (kHigh[i] == cp) return 0x80 + i;
    return -1;
}

// The UTF-8 character at in[i] of in[0..n): its code point in `cp`, and i
// moved past it.  False (i unchanged) on a malformed or cut-off sequence.
// One decoder for compile-time texts and every run-time conversion.
template <class Ch>
constexpr bool next_utf8(const Ch* in, std::size_t n, std::size_t& i, char32_t& cp) {
    auto b = static_cast<unsigned char>(in[i]);
    int extra;
    if (b < 0x80) { cp = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
    else return false;
    if (extra && i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k) {
        auto c = static_cast<unsigned char>(in[i + k]);
        if ((c & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    i += 1 + extra;
    return true;
}

// Appends the UTF-8 form of a code point (not checked: the callers' code
// points come from the tables or from decoded UTF-8).
inline void append_utf8(std::string& out, char32_t cp) {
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

// Thrown (and so a compile error inside a constant evaluation) on input
// that cannot become code page 437.
struct NotCodePage437 {};

template <class Ch>
constexpr std::size_t convert(const Ch* in, std::size_t n, char* out) {
    std::size_t i = 0, o = 0;
    while (i < n) {
        char32_t cp = 0;
        if (!next_utf8(in, n, i, cp)) throw NotCodePage437{};
        int byte = text_byte(cp);
        if (byte < 0) throw NotCodePage437{};
        out[o++] = static_cast<char>(byte);
    }
    return o;
}

}  // namespace cp437_detail

// A code page 437 text made from a UTF-8 literal at compile time:
// NUL-terminated bytes in `bytes`, `length` characters without the NUL.
template <std::size_t N>
struct Cp437Text {
    char bytes[N] = {};
    std::size_t length = 0;

    consteval Cp437Text(const char (&utf8)[N]) {
        length = cp437_detail::convert(utf8, N - 1, bytes);
    }
    consteval Cp437Text(const char8_t (&utf8)[N]) {
        length = cp437_detail::convert(utf8, N - 1, bytes);
    }
    constexpr const char* c_str() const { return bytes; }
    constexpr operator const char*() const { return bytes; }
    constexpr std::size_t size() const { return length; }
};

// cp437("Zurück"): the converted text as a value.  Keep it in a constexpr
// variable (or use it within one expression) - a pointer into a temporary
// dies with the statement.
template <std::size_t N>
consteval Cp437Text<N> cp437(const char (&utf8)[N]) { return Cp437Text<N>(utf8); }
template <std::size_t N>
consteval Cp437Text<N> cp437(const char8_t (&utf8)[N]) { return Cp437Text<N>(utf8); }

// "Zurück"_cp437: pointer to the converted, NUL-terminated text in static
// storage (the literal's template parameter object), valid for the whole run.
template <Cp437Text S>
constexpr const char* operator""_cp437() { return S.bytes; }

// Run-time tables ---------------------------------------------------------

// The character the PC shows for a byte: the control codes 01h-1Fh as their
// glyphs (smileys, arrows 18h-1Bh ...), 7Fh as U+2302, 80h-FFh from the
// table, 20h-7Eh as ASCII; 00h gives U+0000 (shown blank by the displays).
char32_t cp437_to_unicode(std::uint8_t byte);

// The byte for a Unicode character, -1 when code page 437 has none (the euro
// sign).  ASCII (control codes included) maps to itself; the control-code
// glyphs (U+263A ...) and U+2302 map to 01h-1Fh and 7Fh; a few look-alikes
// are accepted as well (U+03B2 beta as E1h, U+03BC mu as E6h, U+2126 ohm as
// EAh).
int unicode_to_cp437(char32_t cp);

// A code page 437 text as UTF-8, for host file names and plain-text output:
// bytes below 20h stay as they are (tabs, line ends), 7Fh-FFh become their
// characters.
std::string cp437_to_utf8(std::string_view text);

// A UTF-8 text (a host file name, typed input) as code page 437.  Returns
// false, leaving `out` with what was converted so far, when the text is not
// well-formed UTF-8 or holds a character outside code page 437.
bool utf8_to_cp437(std::string_view utf8, std::string& out);

}  // namespace zam
