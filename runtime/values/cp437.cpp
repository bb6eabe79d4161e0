#include "runtime/values/cp437.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace zam {

namespace {

struct Pair {
    char32_t cp;
    std::uint8_t byte;
};

// Every code point that has a byte beyond ASCII, sorted for binary search.
constexpr int kExtras = 3;
using ReverseTable = std::array<Pair, 128 + 31 + 1 + kExtras>;

constexpr ReverseTable make_reverse() {
    ReverseTable t{};
    int n = 0;
    for (int i = 0; i < 128; ++i) t[n++] = {cp437_detail::kHigh[i], static_cast<std::uint8_t>(0x80 + i)};
    for (int i = 1; i < 32; ++i) t[n++] = {cp437_detail::kControlGlyphs[i], static_cast<std::uint8_t>(i)};
    t[n++] = {0x2302, 0x7F};
    // Look-alikes that keyboards and file names produce for the same glyph.
    t[n++] = {0x03B2, 0xE1};  // beta for sharp s
    t[n++] = {0x03BC, 0xE6};  // mu for micro sign
    t[n++] = {0x2126, 0xEA};  // ohm sign for omega
    for (int i = 1; i < n; ++i)  // insertion sort: constexpr-friendly
        for (int j = i; j > 0 && t[j - 1].cp > t[j].cp; --j) std::swap(t[j - 1], t[j]);
    return t;
}

constexpr ReverseTable kReverse = make_reverse();

void put_utf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    cp437_detail::append_utf8(out, cp);
}

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) {
    if (byte >= 0x80) return cp437_detail::kHigh[byte - 0x80];
    if (byte == 0x7F) return 0x2302;
    if (byte < 0x20) return cp437_detail::kControlGlyphs[byte];
    return byte;
}

int unicode_to_cp437(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    auto it = std::lower_bound(kReverse.begin(), kReverse.end(), cp,
                               [](const Pair& p, char32_t c) { return p.cp < c; });
    if (it != kReverse.end() && it->cp == cp) return it->byte;
    return -1;
}

std::string cp437_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char c : text) {
        auto b = static_cast<std::uint8_t>(c);
        if (b < 0x7F) out += c;
        else put_utf8(out, cp437_to_unicode(b));
    }
    return out;
}

bool utf8_to_cp437(std::string_view utf8, std::string& out) {
    out.clear();
    std::size_t i = 0, n = utf8.size();
    while (i < n) {
        char32_t cp = 0;
        if (!cp437_detail::next_utf8(utf8.data(), n, i, cp)) return false;
        int byte = unicode_to_cp437(cp);
        if (byte < 0) return false;
        out += static_cast<char>(byte);
    }
    return true;
}

}  // namespace zam
