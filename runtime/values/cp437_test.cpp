#include "runtime/values/cp437.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zam {
namespace {

// Compile-time conversion: checked by the compiler itself.
static_assert(cp437("Zurück").length == 6);
static_assert(cp437("Zurück").bytes[3] == '\x81');
static_assert(cp437(u8"Größe").bytes[2] == '\x94' && cp437(u8"Größe").bytes[3] == '\xE1');
constexpr const char* kUmlauts = "äöüÄÖÜß"_cp437;
static_assert(kUmlauts[0] == '\x84' && kUmlauts[5] == '\x9A' && kUmlauts[6] == '\xE1' && kUmlauts[7] == 0);
static_assert(std::char_traits<char>::length("═╗░"_cp437) == 3);

TEST(Cp437, LiteralsStayValidForTheRun) {
    const char* p = "Übersicht"_cp437;
    const char* q = "Übersicht"_cp437;
    EXPECT_EQ(p, q);  // one object per text
    EXPECT_STREQ(p, "\x9A" "bersicht");
    EXPECT_STREQ("Hallo Welt...\r\n"_cp437, "Hallo Welt...\r\n");
}

TEST(Cp437, TablesRoundTrip) {
    for (int b = 1; b < 256; ++b) {
        char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(b));
        EXPECT_EQ(unicode_to_cp437(u), b < 0x20 || b == 0x7F || b >= 0x80 ? b : b) << b;
    }
    EXPECT_EQ(cp437_to_unicode(0x18), U'↑');
    EXPECT_EQ(cp437_to_unicode(0xE1), U'ß');
    EXPECT_EQ(cp437_to_unicode(0xC9), U'╔');
    EXPECT_EQ(cp437_to_unicode(0x41), U'A');
    EXPECT_EQ(unicode_to_cp437(U'\n'), 0x0A);  // ASCII control codes map to themselves
    EXPECT_EQ(unicode_to_cp437(U'€'), -1);
    EXPECT_EQ(unicode_to_cp437(U'β'), 0xE1);
    EXPECT_EQ(unicode_to_cp437(0x110000), -1);
}

TEST(Cp437, HostTextConversions) {
    EXPECT_EQ(cp437_to_utf8("Stra\xE1" "e\t\x84"), "Straße\tä");
    std::string out;
    EXPECT_TRUE(utf8_to_cp437("Grüße.DBF", out));
    EXPECT_EQ(out, "Gr\x81\xE1" "e.DBF");
    EXPECT_FALSE(utf8_to_cp437("5 €", out));
    EXPECT_FALSE(utf8_to_cp437("\xC3", out));       // cut short
    EXPECT_FALSE(utf8_to_cp437("\xC3\x28", out));   // bad continuation
    EXPECT_FALSE(utf8_to_cp437("\xFF", out));
}

}  // namespace
}  // namespace zam
