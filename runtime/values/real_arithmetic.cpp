#include "runtime/values/real_arithmetic.hpp"

#include <bit>
#include <utility>

namespace zam {

namespace {

constexpr std::uint64_t kSign = 0x8000000000000000ULL;
constexpr std::uint64_t kTop = 0x8000000000000000ULL;
constexpr std::uint64_t kFraction = 0x000FFFFFFFFFFFFFULL;

inline std::uint64_t bits_of(const double& d) { return std::bit_cast<std::uint64_t>(d); }
inline double real_of(std::uint64_t b) { return std::bit_cast<double>(b); }

inline bool is_zero(std::uint64_t b) { return (b & ~kSign) == 0; }
inline bool not_finite(std::uint64_t b) { return ((b >> 52) & 0x7FF) == 0x7FF; }

// The unpacked form: value = mantissa / 2^63 * 2^exponent, bit 63 set.
// Only for non-zero, finite reals.
inline void unpack(std::uint64_t b, int& exponent, std::uint64_t& mantissa) {
    int field = static_cast<int>((b >> 52) & 0x7FF);
    std::uint64_t fraction = b & kFraction;
    if (field != 0) {
        exponent = field - 1023;
        mantissa = kTop | (fraction << 11);
    } else {  // subnormal operand: normalise it
        int shift = std::countl_zero(fraction << 11);
        mantissa = (fraction << 11) << shift;
        exponent = -1022 - shift;
    }
}

// Round (800h added, 12 bits cleared), renormalise and pack.
inline std::uint64_t round_pack(std::uint64_t sign, int exponent, std::uint64_t m) {
    std::uint64_t r = m + 0x800;
    if (r < m) {  // carry out of the top
        r = (r >> 1) | kTop;
        ++exponent;
    }
    r &= ~std::uint64_t{0xFFF};
    if (r == 0) return 0;
    int lz = std::countl_zero(r);
    r <<= lz;
    exponent -= lz;
    int field = exponent + 1023;
    if (field >= 0x7FF) return sign | 0x7FF0000000000000ULL;
    if (field <= 0) return 0;
    return sign | (static_cast<std::uint64_t>(field) << 52) | ((r >> 11) & kFraction);
}

// Two reals of one sign whose sum the host computes exactly and which needs
// no more than 52 significant bits (counters, whole amounts): the rounding
// rule then leaves that sum unchanged, so the host's sum is the result.  The
// exactness test is the classic two-sum error term.  Any other case (an
// inexact sum, 53 significant bits, an overflow, opposite signs, where the
// rule's rounding before normalising differs) takes the full path.
inline bool short_exact_sum(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) {
    if (((a ^ b) & kSign) != 0) return false;
    const double x = real_of(a), y = real_of(b);
    const double s = x + y;
    const double y_part = s - x;
    const double error = (x - (s - y_part)) + (y - y_part);
    if (error != 0.0) return false;
    const std::uint64_t r = bits_of(s);
    const std::uint64_t field = (r >> 52) & 0x7FF;
    if (field == 0 || field == 0x7FF || (r & 1) != 0) return false;
    sum = r;
    return true;
}

inline std::uint64_t add_bits(std::uint64_t a, std::uint64_t b) {
    if (is_zero(a)) return is_zero(b) ? 0 : b;
    if (is_zero(b)) return a;
    if (std::uint64_t sum; short_exact_sum(a, b, sum)) return sum;
    if (not_finite(a) || not_finite(b)) return bits_of(real_of(a) + real_of(b));
    int ea, eb;
    std::uint64_t ma, mb;
    unpack(a, ea, ma);
    unpack(b, eb, mb);
    if (ea < eb) {
        std::swap(a, b);
        std::swap(ea, eb);
        std::swap(ma, mb);
    }
    int d = ea - eb;
    if (d >= 64) return a;  // the smaller operand is dropped
    mb >>= d;
    std::uint64_t sign = a & kSign;
    std::uint64_t m;
    if (((a ^ b) & kSign) == 0) {
        m = ma + mb;
        if (m < ma) {  // carry: shift right, raise the exponent
            m = (m >> 1) | kTop;
            ++ea;
        }
    } else if (ma >= mb) {
        m = ma - mb;
    } else {
        m = mb - ma;
        sign = b & kSign;
    }
    if (m == 0) return 0;
    return round_pack(sign, ea, m);
}

}  // namespace

void real_add(double& result, const double& a, const double& b) {
    result = real_of(add_bits(bits_of(a), bits_of(b)));
}

void real_sub(double& result, const double& a, const double& b) {
    result = real_of(add_bits(bits_of(a), bits_of(b) ^ kSign));
}

void real_mul(double& result, const double& a, const double& b) {
    std::uint64_t x = bits_of(a), y = bits_of(b);
    if (not_finite(x) || not_finite(y)) {
        result = a * b;
        return;
    }
    if (is_zero(x) || is_zero(y)) {
        result = 0.0;
        return;
    }
    int ea, eb;
    std::uint64_t ma, mb;
    unpack(x, ea, ma);
    unpack(y, eb, mb);
    auto hi = static_cast<std::uint64_t>((static_cast<unsigned __int128>(ma) * mb) >> 64);
    // hi / 2^63 * 2^(ea + eb + 1) is the product: bit 63 of hi may be 0.
    result = real_of(round_pack((x ^ y) & kSign, ea + eb + 1, hi));
}

int real_compare(const double& a, const double& b) {
    std::uint64_t x = bits_of(a), y = bits_of(b);
    // Exponent and the top 38 fraction bits; the lowest 14 do not count.
    constexpr std::uint64_t kMagnitude = 0x7FFFFFFFFFFFC000ULL;
    std::uint64_t mx = x & kMagnitude, my = y & kMagnitude;
    bool nx = (x & kSign) && mx != 0;
    bool ny = (y & kSign) && my != 0;
    if (nx != ny) return nx ? -1 : 1;
    int c = (mx > my) - (mx < my);
    return nx ? -c : c;
}

std::int32_t long_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

void long_to_real(double& result, std::int32_t value) { result = static_cast<double>(value); }

double real_pack_rounded(bool negative, int exponent, std::uint64_t mantissa) {
    if (mantissa == 0) return 0.0;
    return real_of(round_pack(negative ? kSign : 0, exponent, mantissa));
}

}  // namespace zam
