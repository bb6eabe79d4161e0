#include "runtime/values/string_functions.hpp"

#include <cstdint>
#include <cstring>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"

namespace zam {

namespace {

// upper() of every byte: ASCII letters and the three German pairs only.
struct UpperTable {
    std::uint8_t map[256];
    constexpr UpperTable() : map{} {
        for (int i = 0; i < 256; ++i) map[i] = static_cast<std::uint8_t>(i);
        for (int c = 'a'; c <= 'z'; ++c) map[c] = static_cast<std::uint8_t>(c - 'a' + 'A');
        map[0x84] = 0x8E;  // ä
        map[0x94] = 0x99;  // ö
        map[0x81] = 0x9A;  // ü
    }
};
constexpr UpperTable kUpper;

inline std::size_t length_of(const char* s, std::size_t limit) {
    const void* nul = std::memchr(s, 0, limit);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - s) : limit;
}

inline bool only_blanks(const unsigned char* p) {
    while (*p == ' ') ++p;
    return *p == 0;
}

}  // namespace

void concat(char* out, const char* left, const char* right) {
    // A source may be the result buffer itself (s = s + t, s = t + s).
    std::size_t ln = std::strlen(left);
    std::size_t rn = std::strlen(right);
    bool too_long = ln + rn >= 255;
    if (ln > kMaxConcat) ln = kMaxConcat;
    std::size_t rkeep = rn;
    if (ln + rkeep > kMaxConcat) rkeep = kMaxConcat - ln;
    char saved[kCharBufferSize];
    auto r0 = reinterpret_cast<std::uintptr_t>(right), o0 = reinterpret_cast<std::uintptr_t>(out);
    if (r0 + rn >= o0 && r0 <= o0 + kMaxConcat) {  // right lies in the result buffer
        std::memcpy(saved, right, rkeep);
        right = saved;
    }
    if (out != left) std::memmove(out, left, ln);
    std::memcpy(out + ln, right, rkeep);
    out[ln + rkeep] = 0;
    if (too_long) runtime_error(303);
}

int compare_strings(const char* left, const char* right) {
    // The host's strcmp finds the first difference fastest (bytes compare
    // as unsigned char there too); only the ends of values need our rules.
    int c = std::strcmp(left, right);
    if (c == 0) return 0;
    bool exact = settings.exact_on != 0;
    if (c < 0) {
        // left is less at a real byte, or it ended first
        if (!exact || *left == 0) return -1;
        std::size_t n = std::strlen(left);
        if (std::strncmp(left, right, n) != 0) return -1;
        return only_blanks(reinterpret_cast<const unsigned char*>(right) + n) ? 0 : -1;
    }
    // left is greater at a real byte, or the right value ended first
    std::size_t n = std::strlen(right);
    if (std::strncmp(left, right, n) != 0) return 1;
    if (!exact) return 0;
    return only_blanks(reinterpret_cast<const unsigned char*>(left) + n) ? 0 : 1;
}

int contains(const char* needle, const char* haystack) {
    if (*needle == 0 || *haystack == 0) return 0;
    return std::strstr(haystack, needle) != nullptr ? 1 : 0;
}

std::uint8_t upper_char(std::uint8_t c) { return kUpper.map[c]; }

void upper(char* out, const char* source) {
    // In place works: each byte is read before it is written.
    std::size_t i = 0;
    for (;; ++i) {
        auto c = static_cast<std::uint8_t>(source[i]);
        out[i] = static_cast<char>(kUpper.map[c]);
        if (c == 0) break;
    }
}

void ltrim(char* out, const char* source) {
    while (*source == ' ' || *source == '\t') ++source;
    std::memmove(out, source, std::strlen(source) + 1);
}

void rtrim(char* out, const char* source) {
    std::size_t n = std::strlen(source);
    while (n > 0 && source[n - 1] == ' ') --n;
    std::memmove(out, source, n);
    out[n] = 0;
}

void left(char* out, const char* source, int count) {
    if (count <= 0) {
        out[0] = 0;
        return;
    }
    std::size_t limit = count < kMaxConcat ? static_cast<std::size_t>(count) : kMaxConcat;
    std::size_t n = length_of(source, limit);
    std::memmove(out, source, n);
    out[n] = 0;
}

void substr(char* out, const char* source, int start, int count) {
    if (start <= 0 || count == 0) {
        out[0] = 0;
        return;
    }
    std::size_t sn = std::strlen(source);
    if (static_cast<std::size_t>(start) > sn) {
        out[0] = 0;
        return;
    }
    std::size_t n = sn - (start - 1);
    if (count > 0 && static_cast<std::size_t>(count) < n) n = count;
    if (n > kMaxCharValue) n = kMaxCharValue;
    std::memmove(out, source + start - 1, n);
    out[n] = 0;
}

int len(const char* source) { return static_cast<int>(std::strlen(source)); }

void space(char* out, int count) {
    if (count < 0) count = 0;
    if (count > kMaxCharValue) count = kMaxCharValue;
    std::memset(out, ' ', count);
    out[count] = 0;
}

void replicate(char* out, const char* source, int count) {
    std::size_t n = std::strlen(source);
    if (n == 0 || count <= 0) {
        out[0] = 0;
        return;
    }
    if (n > kMaxCharValue) n = kMaxCharValue;
    std::size_t k = static_cast<std::size_t>(count);
    if (n * k > kMaxCharValue) k = kMaxCharValue / n;
    char piece[kCharBufferSize];
    std::memcpy(piece, source, n);  // the source may be the result buffer
    char* p = out;
    for (std::size_t i = 0; i < k; ++i, p += n) std::memcpy(p, piece, n);
    *p = 0;
}

void chr(char* out, int code) {
    out[0] = static_cast<char>(code & 0xFF);
    out[1] = 0;
}

void center(char* out, const char* source, int width) {
    if (width <= 0) {
        out[0] = 0;
        return;
    }
    if (width > kMaxCharValue) width = kMaxCharValue;
    std::size_t w = static_cast<std::size_t>(width);
    std::size_t n = std::strlen(source);
    char saved[kCharBufferSize];
    std::size_t take = n < w ? n : w;
    std::memcpy(saved, source, take);  // the source may be the result buffer
    std::memset(out, ' ', w);
    std::size_t offset = n < w ? (w - n) / 2 : 0;
    std::memcpy(out + offset, saved, take);
    out[w] = 0;
}

void pad_right(char* buffer, int width) {
    if (width <= 0) return;
    if (width > kMaxCharValue) width = kMaxCharValue;
    std::size_t w = static_cast<std::size_t>(width);
    std::size_t n = length_of(buffer, w);
    if (n + 1 >= w) return;  // width - 1 characters or more: unchanged
    std::memset(buffer + n, ' ', w - n);
    buffer[w] = 0;
}

}  // namespace zam
