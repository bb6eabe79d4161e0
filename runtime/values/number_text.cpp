#include "runtime/values/number_text.hpp"

#include <bit>
#include <cstring>

#include "runtime/core/settings.hpp"
#include "runtime/values/big_unsigned.hpp"
#include "runtime/values/decimal_comma.hpp"
#include "runtime/values/real_arithmetic.hpp"

namespace zam {

namespace {

using u128 = unsigned __int128;

constexpr u128 pow10_128(int n) {
    u128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

struct Pow10Table {
    u128 v[39];
    constexpr Pow10Table() : v{} {
        for (int i = 0; i < 39; ++i) v[i] = pow10_128(i);
    }
};
constexpr Pow10Table kPow10;

inline int bit_length128(u128 x) {
    auto hi = static_cast<std::uint64_t>(x >> 64);
    if (hi) return 128 - std::countl_zero(hi);
    auto lo = static_cast<std::uint64_t>(x);
    return lo ? 64 - std::countl_zero(lo) : 0;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The real of (-1)^neg * n * 10^e10: the exact value truncated to a 64-bit
// mantissa, then rounded as the arithmetic rounds.
double decimal_to_real(bool neg, std::uint64_t n, int e10, int digits) {
    if (n == 0) return 0.0;
    if (e10 + digits > 330) return neg ? -__builtin_inf() : __builtin_inf();
    if (e10 + digits < -345) return 0.0;
    int lz = std::countl_zero(n);
    std::uint64_t m = n << lz;
    int e2 = 63 - lz;  // n = m / 2^63 * 2^e2
    if (e10 == 0) return real_pack_rounded(neg, e2, m);
    if (e10 > 0 && e10 <= 19) {
        u128 p = static_cast<u128>(m) * kPow10.v[e10];
        int len = bit_length128(p);
        auto top = static_cast<std::uint64_t>(p >> (len - 64));
        return real_pack_rounded(neg, e2 + len - 64, top);
    }
    if (e10 < 0 && e10 >= -19) {
        u128 q = (static_cast<u128>(m) << 64) / kPow10.v[-e10];
        int len = bit_length128(q);  // at least 64: m >= 2^63, 10^19 < 2^64
        auto top = static_cast<std::uint64_t>(q >> (len - 64));
        return real_pack_rounded(neg, e2 + len - 128, top);
    }
    detail::BigUnsigned b(n);
    if (e10 > 0) {
        b.mul_pow10(e10);
        return real_pack_rounded(neg, b.bit_length() - 1, b.top64());
    }
    int k = -e10;
    int s = 68 + (k * 10) / 3;  // > 64 + k * log2(10): 64 bits survive the division
    b.shift_left(s);
    b.div_pow10(k);
    return real_pack_rounded(neg, b.bit_length() - 1 - s, b.top64());
}

// floor(m * 2^be * 10^p) for the digit string; the caller keeps it below 2^64.
std::uint64_t scaled_floor(std::uint64_t m, int be, int p) {
    if (p >= 0 && p <= 22) {
        u128 t = static_cast<u128>(m) * kPow10.v[p];
        if (be >= 0) {
            if (be < 64) return static_cast<std::uint64_t>(t << be);
        } else {
            int nb = -be;
            return nb >= 128 ? 0 : static_cast<std::uint64_t>(t >> nb);
        }
    } else if (p < 0 && p >= -38 && be >= 0 && be <= 74) {
        u128 x = static_cast<u128>(m) << be;
        return static_cast<std::uint64_t>(x / kPow10.v[-p]);
    }
    detail::BigUnsigned b(m);
    if (p > 0) b.mul_pow10(p);
    if (be > 0) b.shift_left(be);
    if (be < 0) b.shift_right(-be);
    if (p < 0) b.div_pow10(-p);
    return b.low64();
}

constexpr std::uint64_t k1e15 = 1000000000000000ULL;
constexpr std::uint64_t k1e16 = 10000000000000000ULL;

void fill_asterisks(char* out, int n) {
    if (n > 255) n = 255;
    if (n < 0) n = 0;
    std::memset(out, '*', n);
    out[n] = 0;
}

}  // namespace

void val_real(double& result, const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        long_to_real(result, val_int(p, nullptr, 4));
        return;
    }
    bool neg = false;
    if (*p == '-' || *p == '+') {
        neg = *p == '-';
        ++p;
        while (*p == ' ' || *p == '\t') ++p;
    }
    std::uint64_t n = 0;
    int digits = 0;  // significant digits held in n (at most 19)
    int e10 = 0;
    bool any = false;
    for (; is_digit(*p); ++p) {
        any = true;
        int d = *p - '0';
        if (digits < 19) {
            if (n != 0 || d != 0) {
                n = n * 10 + d;
                ++digits;
            }
        } else {
            ++e10;  // integer digits beyond what 64 bits hold still scale
        }
    }
    if (*p == '.' || *p == ',') {
        ++p;
        int counted = 0;
        for (; is_digit(*p); ++p) {
            any = true;
            if (counted == 18) continue;  // read and ignored
            ++counted;
            int d = *p - '0';
            if (n == 0 && d == 0) {
                --e10;
            } else if (digits < 19) {
                n = n * 10 + d;
                ++digits;
                --e10;
            }
        }
    }
    if (!any) {
        result = 0.0;
        return;
    }
    const char* q = p;
    while (*q == ' ') ++q;
    if (*q == 'e' || *q == 'E') {
        ++q;
        while (*q == ' ') ++q;
        bool eneg = false;
        if (*q == '-' || *q == '+') {
            eneg = *q == '-';
            ++q;
            while (*q == ' ') ++q;
        }
        int x = 0;
        for (; is_digit(*q); ++q)
            if (x < 100000) x = x * 10 + (*q - '0');
        e10 += eneg ? -x : x;
    }
    result = decimal_to_real(neg, n, e10, digits);
}

std::int32_t val_int(const char* text, void* result, int size) {
    const char* p = text;
    while (*p == ' ') ++p;
    std::uint32_t base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    bool neg = false;
    if (*p == '+') {
        ++p;
    } else if (*p == '-') {
        neg = true;
        ++p;
    }
    std::uint32_t v = 0;
    for (;; ++p) {
        std::uint32_t d;
        if (*p >= '0' && *p <= '9') d = static_cast<std::uint32_t>(*p - '0');
        else if (base == 16 && *p >= 'a' && *p <= 'f') d = static_cast<std::uint32_t>(*p - 'a' + 10);
        else break;
        v = v * base + d;
    }
    if (neg) v = 0u - v;
    if (size != 1 && size != 4) size = 2;
    if (result) {
        auto* out = static_cast<unsigned char*>(result);
        for (int i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    if (size == 4) return static_cast<std::int32_t>(v);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

namespace {

bool write_decimal(char* out, std::uint32_t magnitude, bool neg, int width) {
    char scratch[10];
    int n = 0;
    do {  // least significant first
        scratch[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int total = n + (neg ? 1 : 0);
    char* p = out;
    if (width >= 0) {
        if (width > 255) width = 255;
        if (total > width) return false;
        std::memset(p, ' ', width - total);
        p += width - total;
    }
    if (neg) *p++ = '-';
    while (n > 0) *p++ = scratch[--n];
    *p = 0;
    return true;
}

}  // namespace

bool int_to_string(char* out, std::uint16_t value, bool is_signed, int width) {
    bool neg = is_signed && static_cast<std::int16_t>(value) < 0;
    std::uint16_t mag = neg ? static_cast<std::uint16_t>(0u - value) : value;
    return write_decimal(out, mag, neg, width);
}

bool long_to_string(char* out, std::uint32_t value, bool is_signed, int width) {
    bool neg = is_signed && static_cast<std::int32_t>(value) < 0;
    std::uint32_t mag = neg ? 0u - value : value;
    return write_decimal(out, mag, neg, width);
}

int real_to_digits(char* out, const double& value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    int field = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t fraction = bits & 0x000FFFFFFFFFFFFFULL;
    if (field == 0x7FF) {
        out[0] = 0;
        return 0;
    }
    if (field == 0 && fraction == 0) {
        std::memset(out, '0', 16);
        out[16] = 0;
        return 0;
    }
    std::uint64_t m;
    int be;
    if (field != 0) {
        m = fraction | (1ULL << 52);
        be = field - 1075;
    } else {
        m = fraction;
        be = -1074;
    }
    int h = 63 - std::countl_zero(m) + be;  // 2^h <= value < 2^(h+1)
    int e10 = ((h * 78913) >> 18) + 1;      // floor(h log10 2) + 1, close below
    std::uint64_t d = scaled_floor(m, be, 16 - e10);
    while (d < k1e15) {  // the estimate was one too large
        --e10;
        d = scaled_floor(m, be, 16 - e10);
    }
    while (d >= k1e16) {  // too small: drop a digit (floors compose)
        d /= 10;
        ++e10;
    }
    std::uint64_t digits = (d + 5) / 10;  // half up at the sixteenth digit
    if (digits == k1e15) {
        digits /= 10;
        ++e10;
    }
    char* p = out;
    if (bits >> 63) *p++ = '-';
    for (int i = 14; i >= 0; --i) {
        p[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    p[15] = 0;
    return e10 >= 1 ? e10 : e10 - 1;
}

namespace {

// format_real into a buffer big enough for every case (automatic decimals
// of a tiny value may run past 255 characters before the final clip).
void format_into(char* out, const double& value, int width, int decimals) {
    if (width < 0) width = settings.str_width;
    if (width > 255) width = 255;
    bool automatic = false;
    if (decimals < 0) {
        if (settings.fixed_on == 1) decimals = settings.str_decimals;
        else automatic = true;
    }
    if (automatic) decimals = 0;
    if (width + 1 + decimals > 255) decimals = width >= 254 ? 0 : 254 - width;
    int field_size = width + (decimals > 0 ? decimals + 1 : 0);

    char buf[24];
    int e = real_to_digits(buf, value);
    if (buf[0] == 0) {  // not finite
        fill_asterisks(out, field_size);
        return;
    }
    bool neg = buf[0] == '-';
    const char* d = buf + (neg ? 1 : 0);
    int nd = static_cast<int>(std::strlen(d));
    bool zero = e == 0;
    auto digit = [&](int i) { return i >= 0 && i < nd ? d[i] : '0'; };
    // Index of the next non-zero digit at or after i, or -1.
    auto next_nonzero = [&](int i) {
        for (; i < nd; ++i)
            if (d[i] != '0') return i;
        return -1;
    };

    char* p = out;
    if (zero || e >= 1) {
        int int_digits = zero ? 1 : e;
        int need = int_digits + (neg ? 1 : 0);
        if (need > width) {
            fill_asterisks(out, field_size);
            return;
        }
        std::memset(p, ' ', width - need);
        p += width - need;
        if (neg) *p++ = '-';
        for (int i = 0; i < int_digits; ++i) *p++ = zero ? '0' : digit(i);
        int pos = zero ? nd : e;  // next digit of the digit string
        if (automatic) {
            if (zero) {
                *p++ = '.';
                *p++ = '0';
            } else {
                // Not integral: the point, then the digits that are not
                // noise ("1." when the first non-zero decimal lies further
                // off than the rule looks).
                bool integral = next_nonzero(pos) < 0;
                if (!integral) *p++ = '.';
                for (;;) {
                    int j = next_nonzero(pos);
                    if (j < 0 || j - pos > 3) break;
                    *p++ = d[pos++];
                }
            }
            *p = 0;
            return;
        }
        if (decimals > 0) {
            *p++ = '.';
            for (int k = 0; k < decimals; ++k) {
                int j = next_nonzero(pos);
                if (j < 0 || j - pos > 3) {  // noise or nothing left: zeros
                    std::memset(p, '0', decimals - k);
                    p += decimals - k;
                    break;
                }
                *p++ = d[pos++];
            }
        }
        *p = 0;
        if (digit(pos) >= '5') {  // half up, carrying leftward over the point
            char* c = p - 1;
            for (;;) {
                if (*c == '.') {
                    --c;
                    continue;
                }
                if (*c == '9') {
                    *c = '0';
                    if (c == out) {
                        fill_asterisks(out, field_size);
                        return;
                    }
                    --c;
                    continue;
                }
                if (*c == ' ') {
                    *c = '1';
                } else if (*c == '-') {
                    if (c == out) {  // no room for the new digit
                        fill_asterisks(out, field_size);
                        return;
                    }
                    c[-1] = '-';
                    *c = '1';
                } else {
                    ++*c;
                }
                break;
            }
        }
        return;
    }

    // Magnitude below 1: digit string d holds the significant digits after
    // -1 - e leading zeros.
    if (width >= 2 || (width == 1 && !neg)) {
        int need = neg ? 2 : 1;
        std::memset(p, ' ', width - need);
        p += width - need;
        if (neg) *p++ = '-';
        *p++ = '0';
    } else if (width == 1) {
        *p++ = '-';
    }
    int zeros = -1 - e;
    if (automatic) {
        int last = nd - 1;
        while (last > 0 && d[last] == '0') --last;
        *p++ = '.';
        std::memset(p, '0', zeros);
        p += zeros;
        std::memcpy(p, d, last + 1);
        p += last + 1;
    } else if (decimals > 0) {
        *p++ = '.';
        for (int k = 0; k < decimals; ++k) *p++ = k < zeros ? '0' : digit(k - zeros);
    }
    *p = 0;
}

}  // namespace

void format_real(char* out, const double& value, int width, int decimals) {
    char work[720];
    format_into(work, value, width, decimals);
    std::size_t n = std::strlen(work);
    if (n > 255) n = 255;
    std::memcpy(out, work, n);
    out[n] = 0;
}

void str(char* out, const double& value, int width, int decimals) {
    if (width < 0) width = 10;
    if (decimals < 0) decimals = 0;
    if (width > 255) width = 255;
    if (width <= decimals) {
        out[0] = 0;
        return;
    }
    int int_width = width;
    if (decimals > 0) {
        if (width > 1 && width - 1 == decimals) --decimals;
        if (decimals > 0) {
            int_width = width - decimals;
            if (int_width != 1) --int_width;
        }
    }
    if (int_width < 0) {
        out[0] = 0;
        return;
    }
    format_real(out, value, int_width, decimals);
    swap_decimal_marks(out);
}

}  // namespace zam
