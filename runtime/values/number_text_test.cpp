#include "runtime/values/number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/values/decimal_comma.hpp"

namespace zam {
namespace {

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

double val(const char* t) {
    double r;
    val_real(r, t);
    return r;
}

TEST(ValReal, MarksSignsExponentsAndHex) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"-12,5", -12.5}, {"   -12,5", -12.5}, {"-12.5", -12.5}, {"\t- \t12.5", -12.5}, {"+3", 3},
        {"1e3", 1000},    {"1 E 3", 1000},     {"2e- 2x", 0.02}, {"2.5e+ 1", 25},       {"1e", 1},
        {"0x1f", 31},     {"  0X10", 16},      {"0x1F", 1},      {"abc", 0},            {"", 0},
        {"-", 0},         {".5", 0.5},         {"12abc", 12},    {"1.2.3", 1.2},        {"7 e", 7},
        {"0,000000000000000001", 1e-18},       {"0,0000000000000000009", 0},
        {"1.0000000000000000009", 1},          {"123456789012345678901234", 1.2345678901234568e23},
        {"1e400", INFINITY},                   {"-1e400", -INFINITY}, {"1e-400", 0},
    };
    for (const auto& c : cases) {
        double want;
        val_real(want, "0");
        if (c.value != 0) {
            // The wanted value under the runtime's own rounding: compare on
            // text through real_compare would be circular, so allow only the
            // 52-bit rounding difference.
            want = c.value;
        }
        double got = val(c.text);
        if (std::isinf(c.value) || c.value == 0) {
            EXPECT_EQ(got, c.value) << c.text;
            EXPECT_EQ(bits(got) >> 63, std::signbit(c.value) ? 1u : 0u) << c.text;
        } else {
            EXPECT_NEAR(got, want, std::fabs(want) * 4e-16) << c.text;
        }
    }
    EXPECT_EQ(bits(val("-0")), 0u);
    EXPECT_EQ(bits(val("-12,5")), bits(val("-12.5")));
    EXPECT_EQ(val("0xffffffff"), -1.0);  // read as a 32-bit integer
}

TEST(ValReal, ExactValuesComeOutExact) {
    for (const char* t : {"0.5", "0.25", "1024", "4503599627370496", "0.0009765625", "19.125"}) {
        double want = std::strtod(t, nullptr);
        EXPECT_EQ(bits(val(t)), bits(want)) << t;
    }
    // last fraction bit 0, rounded half up at the 52nd significant bit
    EXPECT_EQ(bits(val("0.1")) & 1, 0u);
    // 52 significant bits: 2^53 + 1 rounds down, 2^53 + 2 (half) up
    EXPECT_EQ(val("9007199254740993"), 9007199254740992.0);
    EXPECT_EQ(val("9007199254740994"), 9007199254740996.0);
}

TEST(ValReal, WideAndNarrowScalingAgree) {
    // The same value through the 128-bit path (|exponent| <= 19) and the big
    // integer path must give the same bits.
    std::mt19937_64 g(7);
    char a[64], b[64];
    for (int i = 0; i < 20000; ++i) {
        unsigned long long n = g() % 100000000000000ULL + 1;
        int e = static_cast<int>(g() % 39) - 19;
        std::snprintf(a, sizeof a, "%llue%d", n, e);
        std::snprintf(b, sizeof b, "%llu0e%d", n, e - 1);  // one more digit, exponent one less
        if (e - 1 >= -19) std::snprintf(b, sizeof b, "%llu00000000000000000000e%d", n, e - 20);
        ASSERT_EQ(bits(val(a)), bits(val(b))) << a << " vs " << b;
    }
}

TEST(ValReal, FarExponentsMatchExactRationalRounding) {
    // Bits worked out on exact rationals: the value cut to a 64-bit
    // mantissa, 800h added, 12 bits cleared.
    struct Case {
        const char* text;
        std::uint64_t bits;
    } cases[] = {
        {"1e25", 0x45208B2A2C280290ULL},
        {"1e-25", 0x3ABEF2D0F5DA7DD8ULL},
        {"123e45", 0x49B58B82C0E0BB00ULL},
        {"9999e-24", 0x3BC79C064E7D74DEULL},
        {"17976931348623157e292", 0x7FEFFFFFFFFFFFFEULL},
        {"22250738585072014e-324", 0x0010000000000000ULL},
        {"1e-300", 0x01A56E1FC2F8F358ULL},
        {"31415926535897932e-36", 0x3BE28B70CAA3E9F8ULL},
        {"5e-20", 0x3BED83C94FB6D2ACULL},
        {"7e20", 0x4442F939C99EDAB8ULL},
        {"1e308", 0x7FE1CCF385EBC8A0ULL},
        {"123456789e-30", 0x3B62A800D15B2FE8ULL},
    };
    for (const auto& c : cases) EXPECT_EQ(bits(val(c.text)), c.bits) << c.text;
}

TEST(ValInt, BasesSignsSizesWrap) {
    EXPECT_EQ(val_int("0X1f"), 31);
    EXPECT_EQ(val_int("0x1F"), 1);
    EXPECT_EQ(val_int("-42abc"), -42);
    EXPECT_EQ(val_int("abc"), 0);
    EXPECT_EQ(val_int("   17"), 17);
    EXPECT_EQ(val_int("\t17"), 0);  // tabs are not skipped
    EXPECT_EQ(val_int("+5"), 5);
    EXPECT_EQ(val_int("0x-1"), -1);
    EXPECT_EQ(val_int("40000"), static_cast<std::int16_t>(40000));
    EXPECT_EQ(val_int("40000", nullptr, 4), 40000);
    EXPECT_EQ(val_int("4294967297", nullptr, 4), 1);  // wraps in 32 bits

    unsigned char store[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(val_int("0x1234", store, 1), 0x1234);
    EXPECT_EQ(store[0], 0x34);
    EXPECT_EQ(store[1], 0xAA);
    val_int("-2", store, 2);
    EXPECT_EQ(store[0], 0xFE);
    EXPECT_EQ(store[1], 0xFF);
    EXPECT_EQ(store[2], 0xAA);
    val_int("0x12345678", store, 4);
    EXPECT_EQ(store[0], 0x78);
    EXPECT_EQ(store[3], 0x12);
}

TEST(IntegerText, WidthsAndFailure) {
    char out[256];
    EXPECT_TRUE(long_to_string(out, static_cast<std::uint32_t>(-2000000000), true));
    EXPECT_STREQ(out, "-2000000000");
    std::strcpy(out, "unchanged");
    EXPECT_FALSE(long_to_string(out, static_cast<std::uint32_t>(-2000000000), true, 5));
    EXPECT_STREQ(out, "unchanged");
    EXPECT_TRUE(long_to_string(out, 0xFFFFFFFFu, false));
    EXPECT_STREQ(out, "4294967295");
    EXPECT_TRUE(long_to_string(out, 42, true, 5));
    EXPECT_STREQ(out, "   42");
    EXPECT_TRUE(long_to_string(out, static_cast<std::uint32_t>(-42), true, 3));
    EXPECT_STREQ(out, "-42");
    EXPECT_FALSE(long_to_string(out, static_cast<std::uint32_t>(-42), true, 2));
    EXPECT_FALSE(long_to_string(out, 0, true, 0));
    EXPECT_TRUE(int_to_string(out, static_cast<std::uint16_t>(-32768), true));
    EXPECT_STREQ(out, "-32768");
    EXPECT_TRUE(int_to_string(out, 0xFFFF, false, 6));
    EXPECT_STREQ(out, " 65535");
    std::uint16_t v = 7;
    EXPECT_TRUE(int_to_string_ref(out, &v, true, 2));
    EXPECT_STREQ(out, " 7");
    EXPECT_TRUE(int_to_string(out, 0, true));
    EXPECT_STREQ(out, "0");
}

TEST(RealToDigits, FifteenDigitsHalfUpAndExponent) {
    struct Case {
        double value;
        const char* digits;
        int exponent;
    } cases[] = {
        {0.0, "0000000000000000", 0},        {1.0, "100000000000000", 1},
        {-12.5, "-125000000000000", 2},      {0.05, "500000000000000", -2},
        {0.5, "500000000000000", -1},        {1.236, "123600000000000", 1},
        {1.0 / 3, "333333333333333", -1},    {2.0 / 3, "666666666666667", -1},
        {9.999999999999999, "100000000000000", 2},
        {123456789012345.6, "123456789012346", 15},
        {1e20, "100000000000000", 21},       {1e-7, "100000000000000", -7},
        {1e300, "100000000000000", 301},     {-1e-300, "-100000000000000", -300},
    };
    char out[32];
    for (const auto& c : cases) {
        int e = real_to_digits(out, c.value);
        EXPECT_STREQ(out, c.digits) << c.value;
        EXPECT_EQ(e, c.exponent) << c.value;
    }
}

TEST(RealToDigits, MatchesExactDecimalExpansion) {
    // The host's printf prints exact digits: cut them at 16 and round half up.
    std::mt19937_64 g(1234);
    char out[32], exact[128];
    for (int i = 0; i < 30000; ++i) {
        double v;
        do v = std::bit_cast<double>(g() & 0x7FFFFFFFFFFFFFFFULL);
        while (!std::isfinite(v) || v == 0);
        if (i % 2) v = std::ldexp(std::fmod(v, 1.0) + 1.0, static_cast<int>(g() % 140) - 70);
        std::snprintf(exact, sizeof exact, "%.40e", v);
        std::string d = std::string(1, exact[0]) + std::string(exact + 2, 14);
        int e10 = std::atoi(std::strchr(exact, 'e') + 1) + 1;
        long long n = std::stoll(d);
        if (exact[16] >= '5') ++n;
        if (n == 1000000000000000LL) {
            n /= 10;
            ++e10;
        }
        char want[32];
        std::snprintf(want, sizeof want, "%015lld", n);
        int e = real_to_digits(out, v);
        ASSERT_STREQ(out, want) << exact;
        ASSERT_EQ(e, e10 >= 1 ? e10 : e10 - 1) << exact;
    }
}

struct FormatSettings {
    FormatSettings() : saved(settings) {}
    ~FormatSettings() { static_cast<ValueSettings&>(settings) = saved; }
    ValueSettings saved;
};

TEST(FormatReal, FixedDecimals) {
    FormatSettings keep;
    struct Case {
        double value;
        int width, decimals;
        const char* text;
    } cases[] = {
        {1.236, 3, 2, "  1.24"},     {0.126, 3, 2, "  0.12"},    {99.996, 2, 2, "*****"},
        {99.994, 2, 2, "99.99"},     {9.996, 2, 2, "10.00"},     {9.996, 1, 2, "****"},
        {-9.996, 3, 2, "-10.00"},    {-9.996, 2, 2, "*****"},    {0.0, 3, 2, "  0.00"},
        {0.0, 3, 0, "  0"},          {2.5, 3, 0, "  3"},         {-2.5, 3, 0, " -3"},
        {123456, 4, 0, "****"},      {1234, 4, 0, "1234"},       {-1234, 4, 0, "****"},
        {1.00001, 1, 5, "1.00000"},  {1.001, 1, 3, "1.001"},     {1.0005, 1, 3, "1.001"}, {1.0005, 1, 4, "1.0005"}, {1.00049, 1, 4, "1.0005"},
        {1.00005, 1, 5, "1.00000"}, {1.000049, 1, 4, "1.0000"}, {2.10000000000001, 1, 14, "2.10000000000000"},
        {1.1, 1, 5, "1.10000"},      {1e20, 25, 1, "    100000000000000000000.0"},
        {0.05, 2, 3, " 0.050"},      {0.0999, 1, 2, "0.09"},     {-0.5, 2, 2, "-0.50"},
        {-0.5, 1, 2, "-.50"},        {0.5, 0, 2, ".50"},         {0.5, 1, 0, "0"},
        {-0.001234, 3, 8, " -0.00123400"},                       {INFINITY, 2, 1, "****"},
    };
    char out[256];
    for (const auto& c : cases) {
        format_real(out, c.value, c.width, c.decimals);
        EXPECT_STREQ(out, c.text) << c.value << " " << c.width << "," << c.decimals;
    }
}

TEST(FormatReal, AutomaticDecimalsAndDefaults) {
    FormatSettings keep;
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "         0.0"},  {3.14159, "         3.14159"}, {42, "        42"},
        {1.05, "         1.05"}, {1.0001, "         1.0001"}, {1.00001, "         1."},      {-1.5, "        -1.5"},
        {0.5, "         0.5"},  {1.0 / 3, "         0.333333333333333"},
        {0.00012, "         0.00012"},
    };
    char out[256];
    for (const auto& c : cases) {
        format_real(out, c.value);
        EXPECT_STREQ(out, c.text) << c.value;
    }
    settings.fixed_on = 1;
    settings.str_decimals = 3;
    settings.str_width = 4;
    format_real(out, 2.0);
    EXPECT_STREQ(out, "   2.000");
    // far too wide: clipped to one character value
    format_real(out, 1.0, 300, 100);
    EXPECT_EQ(std::strlen(out), 255u);
}

TEST(Str, WidthDecimalsAndComma) {
    FormatSettings keep;
    struct Case {
        double value;
        int width, decimals;
        const char* text;
    } cases[] = {
        {1.236, 6, 2, "  1.24"}, {0.126, 6, 2, "  0.12"}, {123456, 4, 0, "****"},
        {5, 3, 2, "5.0"},        {5, 2, 1, " 5"},         {5, 2, 2, ""},
        {5, 1, 3, ""},           {7, -1, -1, "         7"}, {-3.5, 6, 1, "  -3.5"},
    };
    char out[256];
    for (const auto& c : cases) {
        str(out, c.value, c.width, c.decimals);
        EXPECT_STREQ(out, c.text) << c.value << " " << c.width << "," << c.decimals;
    }
    set_decimal_comma(1);
    str(out, 1.236, 6, 2);
    EXPECT_STREQ(out, "  1,24");
    set_decimal_comma(0);
}

TEST(DecimalComma, BothVariants) {
    FormatSettings keep;
    char t[] = "1.234,5";
    swap_decimal_marks(t);
    EXPECT_STREQ(t, "1.234,5");  // switch off: unchanged
    set_decimal_comma(7);
    EXPECT_EQ(settings.decimal_comma_on, 1);
    swap_decimal_marks(t);
    EXPECT_STREQ(t, "1,234.5");
    EXPECT_EQ(swap_decimal_mark('.'), '.');  // display bit not set
    settings.numeric_display_on = 1;
    EXPECT_EQ(swap_decimal_mark('.'), ',');
    EXPECT_EQ(swap_decimal_mark(','), '.');
    EXPECT_EQ(swap_decimal_mark('5'), '5');
    set_decimal_comma(0);
    EXPECT_EQ(swap_decimal_mark('.'), '.');
}

}  // namespace
}  // namespace zam
