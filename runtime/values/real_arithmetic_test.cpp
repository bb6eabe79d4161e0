#include "runtime/values/real_arithmetic.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace zam {
namespace {

using i128 = __int128;
using u128 = unsigned __int128;

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }
double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }

double add(double a, double b) {
    double r;
    real_add(r, a, b);
    return r;
}
double sub(double a, double b) {
    double r;
    real_sub(r, a, b);
    return r;
}
double mul(double a, double b) {
    double r;
    real_mul(r, a, b);
    return r;
}

// An independent formulation of the rounding rule on exact integers: the
// operands as 53-bit integers from frexp, the result as a value in a 64-bit
// window, rounded half up to a multiple of 2^12 of that window.
struct Operand {
    int sign;       // +1 / -1
    int exponent;   // value = m64 / 2^63 * 2^exponent
    u128 m64;
};
Operand operand(double v) {
    int e;
    double f = std::frexp(std::fabs(v), &e);  // [0.5, 1)
    auto m53 = static_cast<std::uint64_t>(std::ldexp(f, 53));
    return {v < 0 ? -1 : 1, e - 1, static_cast<u128>(m53) << 11};
}
double round_window(int sign, u128 window, int unit_exponent) {
    u128 r = (window + 2048) / 4096 * 4096;
    if (r == 0) return 0.0;
    return sign * std::ldexp(static_cast<double>(r), unit_exponent);
}
double reference_add(double a, double b) {
    if (a == 0) return b == 0 ? 0.0 : b;
    if (b == 0) return a;
    Operand x = operand(a), y = operand(b);
    if (x.exponent < y.exponent) std::swap(x, y), std::swap(a, b);
    int d = x.exponent - y.exponent;
    if (d >= 64) return a;
    i128 s = x.sign * static_cast<i128>(x.m64) + y.sign * static_cast<i128>(y.m64 >> d);
    if (s == 0) return 0.0;
    int sign = s < 0 ? -1 : 1;
    u128 mag = static_cast<u128>(s < 0 ? -s : s);
    int k = mag >> 64 ? 1 : 0;
    return round_window(sign, mag >> k, x.exponent - 63 + k);
}
double reference_mul(double a, double b) {
    if (a == 0 || b == 0) return 0.0;
    Operand x = operand(a), y = operand(b);
    u128 hi = (x.m64 >> 11) * (y.m64 >> 11) >> 42;  // high half of the 128-bit product
    return round_window(x.sign * y.sign, hi, x.exponent + y.exponent + 1 - 63);
}

double random_real(std::mt19937_64& g, int spread) {
    std::uint64_t fraction = g() & 0x000FFFFFFFFFFFFFULL;
    int e = static_cast<int>(g() % (2 * spread + 1)) - spread;
    std::uint64_t b = (static_cast<std::uint64_t>(1023 + e) << 52) | fraction | (g() & 1 ? 1ULL << 63 : 0);
    return from_bits(b);
}

TEST(RealArithmetic, MatchesExactFormulationOverRandomOperands) {
    std::mt19937_64 g(4711);
    for (int i = 0; i < 300000; ++i) {
        double a = random_real(g, 30);
        double b;
        switch (i % 4) {
            case 0: b = random_real(g, 30); break;
            case 1: b = random_real(g, 2) * a; break;  // close exponents
            case 2: b = -from_bits(bits(a) ^ (g() & 0xFFFF)); break;  // cancellation
            default: b = from_bits(bits(a) + (g() & 0xFFF)); break;
        }
        ASSERT_EQ(bits(add(a, b)), bits(reference_add(a, b))) << a << " + " << b;
        ASSERT_EQ(bits(sub(a, b)), bits(reference_add(a, -b))) << a << " - " << b;
        ASSERT_EQ(bits(mul(a, b)), bits(reference_mul(a, b))) << a << " * " << b;
    }
}

// Sums a program makes most: whole numbers, amounts with few binary digits,
// counters near the 52-bit edge, and both signs mixed (cancellation).
TEST(RealArithmetic, MatchesExactFormulationOnShortOperands) {
    std::mt19937_64 g(815);
    auto small = [&](int digits) {
        double v = static_cast<double>(static_cast<std::int64_t>(g() % (std::uint64_t{1} << digits)));
        return g() & 1 ? -v : v;
    };
    for (int i = 0; i < 200000; ++i) {
        double a, b;
        switch (i % 5) {
            case 0: a = small(20), b = small(20); break;
            case 1: a = small(30) / 128, b = small(10) / 64; break;
            case 2: a = std::ldexp(1.0, 52) - small(4), b = small(3); break;  // the 52/53-bit edge
            case 3: a = small(53), b = small(53); break;
            default: a = std::ldexp(small(12), static_cast<int>(g() % 80) - 40), b = small(12); break;
        }
        ASSERT_EQ(bits(add(a, b)), bits(reference_add(a, b))) << a << " + " << b;
        ASSERT_EQ(bits(sub(a, b)), bits(reference_add(a, -b))) << a << " - " << b;
    }
    // The benchmark's counter: 1 added again and again stays exact.
    double x = 1.0;
    for (int i = 0; i < 1000; ++i) real_add(x, x, 1.0);
    EXPECT_EQ(x, 1001.0);
}

TEST(RealArithmetic, RoundsAtTheTwelfthBitNotAsTheHost) {
    // 1 + 2^-52: the low fraction bit rounds half up into the next bit.
    EXPECT_EQ(add(1.0, std::ldexp(1.0, -52)), 1.0 + std::ldexp(1.0, -51));
    // 1 + 2^-53 is below half of the kept precision.
    EXPECT_EQ(add(1.0, std::ldexp(1.0, -53)), 1.0);
    // Exponents 64 or more apart: the larger comes back unchanged, odd bit and all.
    double odd = from_bits(bits(1.0) | 1);
    EXPECT_EQ(bits(add(odd, std::ldexp(1.0, -70))), bits(odd));
    // A zero operand returns the other unchanged.
    EXPECT_EQ(bits(add(0.0, odd)), bits(odd));
    EXPECT_EQ(bits(sub(0.0, odd)), bits(-odd));
    EXPECT_EQ(bits(add(odd, 0.0)), bits(odd));
    // Results are never -0.
    EXPECT_EQ(bits(sub(0.0, 0.0)), 0u);
    EXPECT_EQ(bits(sub(2.5, 2.5)), 0u);
    EXPECT_EQ(bits(mul(-3.0, 0.0)), 0u);
    // Results of the arithmetic keep their last fraction bit 0.
    EXPECT_EQ(bits(mul(odd, 3.0)) & 1, 0u);
    EXPECT_EQ(add(1.0, 1.0), 2.0);
    EXPECT_EQ(mul(1.5, -4.0), -6.0);
    EXPECT_EQ(sub(10.0, 0.25), 9.75);
}

TEST(RealArithmetic, ResultMayBeAnOperand) {
    double x = 1.5;
    real_add(x, x, x);
    EXPECT_EQ(x, 3.0);
    real_mul(x, x, x);
    EXPECT_EQ(x, 9.0);
    real_sub(x, x, x);
    EXPECT_EQ(x, 0.0);
}

TEST(RealArithmetic, BeyondTheDesignRange) {
    EXPECT_EQ(mul(1e300, 1e300), INFINITY);
    EXPECT_EQ(mul(-1e300, 1e300), -INFINITY);
    EXPECT_EQ(mul(1e-300, 1e-300), 0.0);
    EXPECT_EQ(bits(mul(1e40, 1e40)), bits(reference_mul(1e40, 1e40)));
    EXPECT_TRUE(std::isnan(add(NAN, 1.0)));
}

int sign(int c) { return (c > 0) - (c < 0); }

TEST(RealCompare, IgnoresTheLowest14FractionBits) {
    double one = 1.0;
    EXPECT_EQ(real_compare(one, from_bits(bits(one) | 0x3FFF)), 0);
    EXPECT_EQ(sign(real_compare(one, from_bits(bits(one) | 0x4000))), -1);
    EXPECT_EQ(sign(real_compare(-1.5, -1.25)), -1);
    EXPECT_EQ(sign(real_compare(-1.25, -1.5)), 1);
    EXPECT_EQ(sign(real_compare(0.0, -1e-10)), 1);
    EXPECT_EQ(sign(real_compare(-0.0, 0.0)), 0);
    EXPECT_EQ(sign(real_compare(2.0, 1.0)), 1);
    EXPECT_EQ(sign(real_compare(1.0, 2.0)), -1);
    EXPECT_EQ(sign(real_compare(-2.0, 1.0)), -1);
    EXPECT_EQ(real_compare(add(1.0, 1.0), 2.0), 0);
}

TEST(RealCompare, MatchesTruncatedMagnitudesOverRandomOperands) {
    std::mt19937_64 g(99);
    for (int i = 0; i < 100000; ++i) {
        double a = random_real(g, 40);
        double b = i % 2 ? random_real(g, 40) : from_bits(bits(a) ^ (g() & 0x1FFFF));
        // independent: the magnitudes as exact values cut to 38 fraction bits
        auto cut = [](double v) {
            int e;
            double f = std::frexp(std::fabs(v), &e);
            return std::ldexp(std::floor(std::ldexp(f, 39)), e - 39);
        };
        double ca = std::signbit(a) ? -cut(a) : cut(a);
        double cb = std::signbit(b) ? -cut(b) : cut(b);
        int want = (ca > cb) - (ca < cb);
        ASSERT_EQ(sign(real_compare(a, b)), want) << a << " vs " << b;
    }
}

TEST(RealCompare, BenchmarkLoopRuns30000Passes) {
    double counter = 1.0, one = 1.0, limit = 30000.0;
    int passes = 0;
    while (real_compare(counter, limit) <= 0) {
        ++passes;
        real_add(counter, counter, one);
    }
    EXPECT_EQ(passes, 30000);
}

TEST(Longs, MulAndConversion) {
    EXPECT_EQ(long_mul(70000, 70000), static_cast<std::int32_t>(4900000000LL & 0xFFFFFFFF));
    EXPECT_EQ(long_mul(-3, 7), -21);
    double r;
    long_to_real(r, -2147483647 - 1);
    EXPECT_EQ(r, -2147483648.0);
    long_to_real(r, 0);
    EXPECT_EQ(bits(r), 0u);
}

}  // namespace
}  // namespace zam
