#include "runtime/values/string_functions.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/values/cp437.hpp"

namespace zam {
namespace {

struct ExactGuard {
    explicit ExactGuard(int on) : saved(settings.exact_on) { settings.exact_on = static_cast<std::uint16_t>(on); }
    ~ExactGuard() { settings.exact_on = saved; }
    std::uint16_t saved;
};

TEST(Concat, KeepsAtMost254AndRaises303AfterStoring) {
    struct Case {
        int left, right;
        std::size_t length;
        bool error;
    } cases[] = {{100, 154, 254, false}, {100, 155, 254, true}, {255, 0, 254, true},
                 {0, 0, 0, false},       {3, 4, 7, false},      {200, 200, 254, true}};
    for (const auto& c : cases) {
        std::string l(c.left, 'L'), r(c.right, 'R');
        char out[256];
        std::memset(out, 'x', sizeof out);
        ProcessEndCapture end;
        bool ended = end.run([&] { concat(out, l.c_str(), r.c_str()); });
        EXPECT_EQ(ended, c.error) << c.left << "+" << c.right;
        if (c.error) {
            EXPECT_EQ(end.error(), 303);
        }
        EXPECT_EQ((l + r).substr(0, 254), std::string(out)) << c.left << "+" << c.right;
        EXPECT_EQ(std::strlen(out), c.length);
    }
}

TEST(Concat, ResultMayBeEitherSource) {
    char s[256] = "Haus";
    concat(s, s, "tür");
    EXPECT_STREQ(s, "Haustür");
    concat(s, "Die ", s);
    EXPECT_STREQ(s, "Die Haustür");
    concat(s, s, s);
    EXPECT_STREQ(s, "Die HaustürDie Haustür");
}

TEST(CompareStrings, EmptyAndPrefixRules) {
    struct Case {
        int exact;
        const char* left;
        const char* right;
        int expected;
    } cases[] = {
        {0, "LAND", "LA", 0},     {0, "LA", "LAND", -1},  {0, "", "X", -1},      {0, "ABC", "", 0},
        {0, "", "", 0},           {0, "ABC", "ABD", -1},  {0, "ABD", "ABC", 1},
        {1, "Meier  ", "Meier", 0}, {1, "Meier", "Meier  ", 0}, {1, "", "   ", -1},
        {1, "   ", "", 0},        {1, "LAND", "LA", 1},   {1, "LA", "LAND", -1}, {1, "", "", 0},
        {1, "A", "", 1},          {1, "A ", "A x", -1},
        // no collating sequence: umlauts above all ASCII letters
        {0, "\x84", "z", 1},      {0, "Z", "\x8E", -1},
    };
    for (const auto& c : cases) {
        ExactGuard g(c.exact);
        int r = compare_strings(c.left, c.right);
        int sign = (r > 0) - (r < 0);
        EXPECT_EQ(sign, c.expected) << "exact " << c.exact << " '" << c.left << "' vs '" << c.right << "'";
    }
}

TEST(Contains, ByteExactAndEmptyRules) {
    EXPECT_EQ(contains("MONO", "/MONO"), 1);
    EXPECT_EQ(contains("mono", "/MONO"), 0);
    EXPECT_EQ(contains("", "abc"), 0);
    EXPECT_EQ(contains("a", ""), 0);
    EXPECT_EQ(contains("", ""), 0);
    EXPECT_EQ(contains("abc", "abc"), 1);
    EXPECT_EQ(contains("abcd", "abc"), 0);
}

TEST(Upper, AsciiAndExactlyThreeUmlautPairs) {
    char out[256];
    upper(out, "Müller, Größe, Bäcker, café"_cp437);
    EXPECT_STREQ(out, "MÜLLER, GRÖßE, BÄCKER, CAFé"_cp437);
    // every other byte stays
    for (int c = 1; c < 256; ++c) {
        std::uint8_t u = upper_char(static_cast<std::uint8_t>(c));
        std::uint8_t want = static_cast<std::uint8_t>(c);
        if (c >= 'a' && c <= 'z') want = static_cast<std::uint8_t>(c - 32);
        if (c == 0x84) want = 0x8E;
        if (c == 0x94) want = 0x99;
        if (c == 0x81) want = 0x9A;
        EXPECT_EQ(u, want) << c;
    }
    char s[256] = "abc";
    upper(s, s);
    EXPECT_STREQ(s, "ABC");
}

// upper() works on pieces of several bytes: every byte value at every place
// of a piece, in values of every length up to a few pieces, beside ASCII
// neighbours and beside high bytes, copied and in place, must come out as
// upper_char makes it, with nothing written after the terminating zero.
TEST(Upper, EveryByteAtEveryPlaceOfValuesOfEveryLength) {
    for (int len = 1; len <= 40; ++len) {
        for (int at = 0; at < len; ++at) {
            for (int c = 1; c < 256; ++c) {
                for (int filler : {int{'m'}, 0xE1}) {  // 'm', or a byte that stays (ß)
                    char src[256];
                    for (int i = 0; i < len; ++i) src[i] = static_cast<char>(i % 3 == 0 ? 'z' - i % 26 : filler);
                    src[at] = static_cast<char>(c);
                    src[len] = 0;
                    char want[256];
                    for (int i = 0; i < len; ++i)
                        want[i] = static_cast<char>(upper_char(static_cast<std::uint8_t>(src[i])));
                    want[len] = 0;
                    char out[256];
                    std::memset(out, '#', sizeof out);
                    upper(out, src);
                    ASSERT_EQ(std::memcmp(out, want, len + 1), 0) << len << " " << at << " " << c;
                    ASSERT_EQ(out[len + 1], '#');
                    upper(src, src);
                    ASSERT_EQ(std::memcmp(src, want, len + 1), 0) << len << " " << at << " " << c;
                }
            }
        }
    }
}

TEST(Trim, TabsLeadingOnly) {
    char out[256];
    ltrim(out, " \t x \t");
    EXPECT_STREQ(out, "x \t");
    rtrim(out, " x\t  ");
    EXPECT_STREQ(out, " x\t");
    rtrim(out, "   ");
    EXPECT_STREQ(out, "");
    char s[256] = "  ab  ";
    ltrim(s, s);
    EXPECT_STREQ(s, "ab  ");
    rtrim(s, s);
    EXPECT_STREQ(s, "ab");
}

TEST(LeftSubstrLen, Clipping) {
    char out[256];
    std::string long300(255, 'a');
    left(out, long300.c_str(), 300);
    EXPECT_EQ(std::strlen(out), 254u);
    left(out, "Adresse", 0);
    EXPECT_STREQ(out, "");
    left(out, "Adresse", 3);
    EXPECT_STREQ(out, "Adr");
    left(out, "Adr", 10);
    EXPECT_STREQ(out, "Adr");

    substr(out, "Adressbuch", 3, 4);
    EXPECT_STREQ(out, "ress");
    substr(out, "Adressbuch", 11, 2);
    EXPECT_STREQ(out, "");
    substr(out, "Adressbuch", 0, 2);
    EXPECT_STREQ(out, "");
    substr(out, "Adressbuch", -3, 2);
    EXPECT_STREQ(out, "");
    substr(out, "Adressbuch", 7, 0);
    EXPECT_STREQ(out, "");
    substr(out, "Adressbuch", 7, 99);
    EXPECT_STREQ(out, "buch");
    substr(out, "Adressbuch", 7);
    EXPECT_STREQ(out, "buch");
    substr(out, "Adressbuch", 10, 1);
    EXPECT_STREQ(out, "h");
    char s[256] = "Adressbuch";
    substr(s, s, 7, 2);
    EXPECT_STREQ(s, "bu");

    EXPECT_EQ(len(""), 0);
    EXPECT_EQ(len("Zurück"_cp437), 6);
}

// The short values move in pieces of several bytes, long ones otherwise:
// every length up to past that border, every start and count, copied and in
// place (s = SUBSTR(s, ...), s = TRIM(s), s = s + t, s = t + s), against the
// same operations on std::string.
TEST(LeftSubstrLen, EveryLengthStartAndCountCopiedAndInPlace) {
    std::string text;
    for (int i = 0; i < 80; ++i) text += static_cast<char>('A' + (i * 7) % 26);
    for (std::size_t n = 0; n <= 70; ++n) {
        const std::string v = text.substr(0, n);
        for (int start = 1; start <= static_cast<int>(n) + 1; ++start) {
            for (int count : {-1, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 60}) {
                std::string want = static_cast<std::size_t>(start) > n ? "" : v.substr(start - 1, count < 0 ? std::string::npos : count);
                char out[256];
                substr(out, v.c_str(), start, count);
                ASSERT_EQ(std::string(out), want) << n << " " << start << " " << count;
                char s[256];
                std::memcpy(s, v.c_str(), n + 1);
                substr(s, s, start, count);
                ASSERT_EQ(std::string(s), want) << n << " " << start << " " << count;
            }
        }
        char s[256];
        std::memcpy(s, v.c_str(), n + 1);
        left(s, s, static_cast<int>(n / 2));
        ASSERT_EQ(std::string(s), v.substr(0, n / 2));
        std::string padded = "  " + v + "   ";
        std::memcpy(s, padded.c_str(), padded.size() + 1);
        ltrim(s, s);
        ASSERT_EQ(std::string(s), n ? v + "   " : "");  // all blanks: nothing left
        rtrim(s, s);
        ASSERT_EQ(std::string(s), v);
        for (std::size_t m : {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{20}, std::size_t{40}}) {
            const std::string t = text.substr(10, m);
            std::memcpy(s, v.c_str(), n + 1);
            concat(s, s, t.c_str());
            ASSERT_EQ(std::string(s), v + t);
            std::memcpy(s, v.c_str(), n + 1);
            concat(s, t.c_str(), s);
            ASSERT_EQ(std::string(s), t + v);
        }
    }
}

TEST(SpaceReplicateChr, Limits) {
    char out[256];
    space(out, 0);
    EXPECT_STREQ(out, "");
    space(out, 5);
    EXPECT_STREQ(out, "     ");
    space(out, 400);
    EXPECT_EQ(std::strlen(out), 255u);

    replicate(out, "x", 300);
    EXPECT_EQ(std::string(out), std::string(255, 'x'));
    replicate(out, "ab", 200);
    EXPECT_EQ(std::strlen(out), 254u);
    replicate(out, "abc", 3);
    EXPECT_STREQ(out, "abcabcabc");
    replicate(out, "", 10);
    EXPECT_STREQ(out, "");
    replicate(out, "abc", 0);
    EXPECT_STREQ(out, "");
    char s[256] = "-=";
    replicate(s, s, 3);
    EXPECT_STREQ(s, "-=-=-=");

    chr(out, 0x141);
    EXPECT_STREQ(out, "A");
    chr(out, 0x81);
    EXPECT_STREQ(out, "\x81");
}

TEST(CenterPadRight, Offsets) {
    char out[256];
    center(out, "abc", 8);
    EXPECT_STREQ(out, "  abc   ");
    center(out, "abcdefghij", 4);
    EXPECT_STREQ(out, "abcd");
    center(out, "abc", 0);
    EXPECT_STREQ(out, "");
    center(out, "abcd", 4);
    EXPECT_STREQ(out, "abcd");
    char s[256] = "ab";
    center(s, s, 5);
    EXPECT_STREQ(s, " ab  ");

    char b[256] = "1234567";
    pad_right(b, 10);
    EXPECT_STREQ(b, "1234567   ");
    char c[256] = "123456789";
    pad_right(c, 10);
    EXPECT_STREQ(c, "123456789");
    char d[256] = "12345678901";
    pad_right(d, 10);
    EXPECT_STREQ(d, "12345678901");
    char e[256] = "";
    pad_right(e, 3);
    EXPECT_STREQ(e, "   ");
}

}  // namespace
}  // namespace zam
