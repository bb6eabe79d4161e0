#pragma once
// Moving the bytes of short values.  Values and fields are mostly short: up
// to 32 bytes every piece is loaded before the first is stored, so the
// source and the result may overlap, in a few word moves instead of a
// library call or a string instruction; longer ones go to the library.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zam {

inline void copy_short(char* out, const char* source, std::size_t n) {
    if (n > 32) {
        std::memmove(out, source, n);
        return;
    }
    if (n >= 16) {
        std::uint64_t a, b, c, d;
        std::memcpy(&a, source, 8);
        std::memcpy(&b, source + 8, 8);
        std::memcpy(&c, source + n - 16, 8);
        std::memcpy(&d, source + n - 8, 8);
        std::memcpy(out, &a, 8);
        std::memcpy(out + 8, &b, 8);
        std::memcpy(out + n - 16, &c, 8);
        std::memcpy(out + n - 8, &d, 8);
    } else if (n >= 8) {
        std::uint64_t a, b;
        std::memcpy(&a, source, 8);
        std::memcpy(&b, source + n - 8, 8);
        std::memcpy(out, &a, 8);
        std::memcpy(out + n - 8, &b, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, source, 4);
        std::memcpy(&b, source + n - 4, 4);
        std::memcpy(out, &a, 4);
        std::memcpy(out + n - 4, &b, 4);
    } else if (n >= 2) {
        std::uint16_t a, b;
        std::memcpy(&a, source, 2);
        std::memcpy(&b, source + n - 2, 2);
        std::memcpy(out, &a, 2);
        std::memcpy(out + n - 2, &b, 2);
    } else if (n == 1) {
        *out = *source;
    }
}

}  // namespace zam
