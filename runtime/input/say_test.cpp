// SAY through pictures: function letters, templates, numbers.
#include <cstring>
#include <string>

#include "runtime/input/input_test_env.hpp"
#include "runtime/input/picture.hpp"
#include "runtime/input/say.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/values/cp437.hpp"
#include "runtime/values/decimal_comma.hpp"

namespace zam {
namespace {

TEST(Picture, FunctionsAndTemplate) {
    Picture p;
    parse_picture(p, nullptr, "@!rS10 XX-X", kGetCharFunctions);
    EXPECT_TRUE(p.has(kFnUpper));
    EXPECT_TRUE(p.has(kFnRaw));
    EXPECT_FALSE(p.has(kFnAlpha));
    EXPECT_EQ(p.s_width, 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.tmpl)), "XX-X");

    parse_picture(p, "@k", "999", kGetCharFunctions);  // separate function string
    EXPECT_TRUE(p.has(kFnClear));
    EXPECT_EQ(p.template_length, 3);

    parse_picture(p, nullptr, "@CA", kSayNumberFunctions);  // A is not a SAY letter
    EXPECT_TRUE(p.has(kFnCredit));
    EXPECT_FALSE(p.has(kFnAlpha));
    EXPECT_EQ(p.template_length, 0);

    parse_picture(p, nullptr, "@S999", kGetCharFunctions);  // the width is capped
    EXPECT_EQ(p.s_width, 256);
}

TEST(Picture, LiteralsMergedWithAndWithoutR) {
    const uint8_t* t = reinterpret_cast<const uint8_t*>("(999) 999");
    char with_r[16] = "123456   ";
    merge_literals(with_r, 9, t, 9, true);
    EXPECT_STREQ(with_r, "(123) 456");
    char without_r[16] = "123456789";
    merge_literals(without_r, 9, t, 9, false);
    EXPECT_STREQ(without_r, "(234) 789");
}

class SayTest : public InputTest {};

TEST_F(SayTest, CharacterPictures) {
    struct Case {
        const char* value;
        const char* picture;
        int16_t length;
        const char* shown;
    } cases[] = {
        {"Hallo", nullptr, -1, "Hallo"},
        {"Hallo", nullptr, 8, "Hallo   "},
        {"abc\x84", "@!", -1, "ABC\x8E"},
        {"123456", "@R (999) 999", -1, "(123) 456"},
        {"123456789", "(999) 999", -1, "(234) 789"},
        {"Hallo Welt", "@S5", -1, "Hallo"},
        {"abc", "!!x", -1, "ABc"},
        {"ab", "@! XXXXX", -1, "AB   "},
    };
    for (const Case& c : cases) {
        video_reset();
        set_cursor_position(2, 3);
        say_at(c.value, c.picture, nullptr, c.length);
        std::size_t n = std::strlen(c.shown);
        EXPECT_EQ(cells(2, 3, static_cast<uint16_t>(n)), c.shown) << c.value << " " << (c.picture ? c.picture : "");
        EXPECT_EQ(cell_char(2, static_cast<uint16_t>(3 + n)), ' ');
        EXPECT_TRUE(attrs_are(2, 3, static_cast<uint16_t>(n), settings.standard_color));
        EXPECT_EQ(row(), 2);
        EXPECT_EQ(col(), 3 + n);
    }
}

TEST_F(SayTest, UsesStandardColor) {
    settings.standard_color = 0x1F;
    set_cursor_position(5, 0);
    say_at("x");
    EXPECT_EQ(cell_attr(5, 0), 0x1F);
}

std::string said_on_printer;
void capture_printer(const char* text) { said_on_printer += text; }

TEST_F(SayTest, PrinterDeviceReceivesTheCharacters) {
    ConsoleStringHook saved = printer_out_hook;
    printer_out_hook = capture_printer;
    said_on_printer.clear();
    settings.device_is_printer = 1;
    set_cursor_position(1, 1);  // goes to the printer positioning
    say_at("abc", "@!");
    double v = 12.5;
    say_number(v, "99.99");
    settings.device_is_printer = 0;
    printer_out_hook = saved;
    EXPECT_EQ(said_on_printer, "ABC12.50");
    EXPECT_EQ(screen_row_text(1), "");
}

TEST_F(SayTest, NumberPictures) {
    struct Case {
        double value;
        const char* picture;
        const char* functions;
        int16_t width, decimals;
        const char* text;
    } cases[] = {
        {42, "99999999", nullptr, -1, -1, "      42"},
        {3.14159, "999.99", nullptr, -1, -1, "  3.14"},
        {-5, "999.99", nullptr, -1, -1, " -5.00"},
        {-5, "@( 999.99", nullptr, -1, -1, " (5.00)"},
        {-5, "@X 99.99", nullptr, -1, -1, " 5.00 DB"},
        {5, "99.99", "C", -1, -1, " 5.00 CR"},
        {-5, "99.99", "C", -1, -1, "-5.00"},
        {42, "@B 99999", nullptr, -1, -1, "42   "},
        {0, "@Z 999.99", nullptr, -1, -1, "   .  "},
        {1234567.891, "9,999,999.99", nullptr, -1, -1, "1,234,567.89"},
        {1234.5, "9,999,999.99", nullptr, -1, -1, "    1,234.50"},
        {-1234.5, "99,999.99", nullptr, -1, -1, "-1,234.50"},
        {5, "$$$$9.99", nullptr, -1, -1, "$$$$5.00"},
        {12.5, "****9.99", nullptr, -1, -1, "***12.50"},
        {123456, "999", nullptr, -1, -1, "***"},
        {42, "DM 9999", nullptr, -1, -1, "DM   42"},
        {42, nullptr, nullptr, -1, -1, "        42"},
        {3.14159, nullptr, nullptr, 6, 2, "     3.14"},
        {1234567, nullptr, nullptr, 4, -1, "****"},
    };
    for (const Case& c : cases) {
        char out[300];
        format_say_number(out, c.value, c.picture, c.functions, c.width, c.decimals);
        EXPECT_STREQ(out, c.text) << c.value << " " << (c.picture ? c.picture : "-");
    }
}

TEST_F(SayTest, FixedDecimalsAndDecimalComma) {
    char out[300];
    settings.fixed_on = 1;
    double v = 2.5;
    format_say_number(out, v, nullptr, nullptr, -1, -1);
    EXPECT_STREQ(out, "      2.50");
    settings.fixed_on = 0;

    set_decimal_comma(1);
    v = 1234.5;
    set_cursor_position(3, 0);
    say_number(v, "9,999.99");
    set_decimal_comma(0);
    EXPECT_EQ(cells(3, 0, 8), "1.234,50");
}

TEST_F(SayTest, BenchmarkElapsedSeconds) {
    double seconds = 17;
    set_cursor_position(10, 40);
    say_number(seconds, "99999999");
    EXPECT_EQ(cells(10, 40, 8), "      17");
    EXPECT_EQ(col(), 48);
}

}  // namespace
}  // namespace zam
