#include "runtime/values/string_functions.hpp"

#include <cstdint>
#include <cstring>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/values/short_copy.hpp"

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

// strlen, but values of none or one character (SUBSTR(s, 1, 1), CHR())
// are told by their bytes: the library's wide scan costs a call and, over
// bytes just stored one by one, a wait.
inline std::size_t value_length(const char* s) {
    if (s[0] == 0) return 0;
    if (s[1] == 0) return 1;
    return std::strlen(s);
}

// The length, but at most `limit`; no byte at or after s[limit] is read.
inline std::size_t length_of(const char* s, std::size_t limit) {
    if (limit <= 4) {  // SUBSTR(s, 1, 1) and its kind: a look at a byte or two
        for (std::size_t i = 0; i < limit; ++i)
            if (s[i] == 0) return i;
        return limit;
    }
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
    std::size_t ln = value_length(left);
    std::size_t rn = value_length(right);
    bool too_long = ln + rn >= 255;
    if (ln > kMaxConcat) ln = kMaxConcat;
    std::size_t rkeep = rn;
    if (ln + rkeep > kMaxConcat) rkeep = kMaxConcat - ln;
    char saved[kCharBufferSize];
    auto r0 = reinterpret_cast<std::uintptr_t>(right), o0 = reinterpret_cast<std::uintptr_t>(out);
    if (r0 + rn >= o0 && r0 <= o0 + kMaxConcat) {  // right lies in the result buffer
        copy_short(saved, right, rkeep);
        right = saved;
    }
    if (out != left) copy_short(out, left, ln);
    copy_short(out + ln, right, rkeep);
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
    // The first 16 bytes one by one, looking for the end on the way (short
    // values, a state or a post code, need no length scan); after them
    // eight bytes at a time where all are below 80h (then only a-z change:
    // each byte in 61h..7Ah loses its 20h bit); a piece with any other byte,
    // and the last few, go through the table.  In place works: each byte or
    // piece is read before it is written.
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i < 16; ++i) {
        const auto c = static_cast<std::uint8_t>(source[i]);
        out[i] = static_cast<char>(kUpper.map[c]);
        if (c == 0) return;
    }
    const std::size_t n = 16 + std::strlen(source + 16);
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, source + i, 8);
        if ((w & kHigh) == 0) {
            // Bit 7 of a byte of w + 1Fh is set from 61h ('a') on, of w + 05h
            // from 7Bh (after 'z') on; no byte carries into the next.
            const std::uint64_t lower = (w + 0x1F1F1F1F1F1F1F1Fu) & ~(w + 0x0505050505050505u) & kHigh;
            w ^= lower >> 2;
            std::memcpy(out + i, &w, 8);
        } else {
            for (std::size_t k = i; k < i + 8; ++k)
                out[k] = static_cast<char>(kUpper.map[static_cast<std::uint8_t>(source[k])]);
        }
    }
    for (; i < n; ++i) out[i] = static_cast<char>(kUpper.map[static_cast<std::uint8_t>(source[i])]);
    out[n] = 0;
}

void ltrim(char* out, const char* source) {
    while (*source == ' ' || *source == '\t') ++source;
    copy_short(out, source, value_length(source) + 1);
}

void rtrim(char* out, const char* source) {
    std::size_t n = value_length(source);
    while (n > 0 && source[n - 1] == ' ') --n;
    copy_short(out, source, n);
    out[n] = 0;
}

void left(char* out, const char* source, int count) {
    if (count <= 0) {
        out[0] = 0;
        return;
    }
    std::size_t limit = count < kMaxConcat ? static_cast<std::size_t>(count) : kMaxConcat;
    std::size_t n = length_of(source, limit);
    copy_short(out, source, n);
    out[n] = 0;
}

void substr(char* out, const char* source, int start, int count) {
    if (start <= 0 || count == 0) {
        out[0] = 0;
        return;
    }
    const std::size_t skip = static_cast<std::size_t>(start) - 1;
    // With a count, the source is read only as far as the result reaches.
    std::size_t sn;
    if (count > 0) {
        const std::size_t want = count < kMaxCharValue ? static_cast<std::size_t>(count) : kMaxCharValue;
        sn = length_of(source, skip + want);
    } else {
        sn = value_length(source);
    }
    if (skip >= sn) {
        out[0] = 0;
        return;
    }
    std::size_t n = sn - skip;
    if (count > 0 && static_cast<std::size_t>(count) < n) n = count;
    if (n > kMaxCharValue) n = kMaxCharValue;
    copy_short(out, source + skip, n);
    out[n] = 0;
}

int len(const char* source) { return static_cast<int>(value_length(source)); }

void space(char* out, int count) {
    if (count < 0) count = 0;
    if (count > kMaxCharValue) count = kMaxCharValue;
    std::memset(out, ' ', count);
    out[count] = 0;
}

void replicate(char* out, const char* source, int count) {
    std::size_t n = value_length(source);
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
    std::size_t n = value_length(source);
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
