#include "runtime/screen/line_input.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/settings.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {
namespace {

class LineInput : public ::testing::Test {
protected:
    void SetUp() override {
        settings.standard_color = 0x07;
        console_init();
        set_cursor_position(3, 10);
    }
    // Shows the text at the cursor as the program does, then edits it.
    uint16_t edit(char* buf, uint16_t len) {
        uint16_t start = console_cursor;
        console_put_string(buf);
        set_cursor_position(start / 160, (start % 160) / 2);
        return line_input(buf, len);
    }
    HeadlessScope scope;
};

TEST_F(LineInput, OverwriteAndEnter) {
    char buf[11] = "Meier";
    headless_push_keys({'M', 'u', key::enter});
    EXPECT_EQ(edit(buf, 10), 1);
    EXPECT_STREQ(buf, "Muier");
    EXPECT_EQ(screen_row_text(3), "          Muier");
    EXPECT_EQ(bios_cursor_position().col, 12);
}

TEST_F(LineInput, EscEndsWithZero) {
    char buf[6] = "abc";
    headless_push_keys({'x', key::esc});
    EXPECT_EQ(edit(buf, 5), 0);
    EXPECT_STREQ(buf, "xbc");
}

TEST_F(LineInput, LastPositionIsOverwrittenByEveryFurtherCharacter) {
    char buf[11] = "";
    headless_push_keys({'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'a', 'b', key::enter});
    EXPECT_EQ(edit(buf, 10), 1);
    EXPECT_STREQ(buf, "123456789b");
    EXPECT_EQ(bios_cursor_position().col, 19);
}

TEST_F(LineInput, InsertModeShiftsRightAndDropsTheLastCharacter) {
    char buf[6] = "abcde";
    bios_keyboard_flags = 0x80;
    headless_push_keys({key::right, 'X', key::enter});
    EXPECT_EQ(edit(buf, 5), 1);
    EXPECT_STREQ(buf, "aXbcd");
    EXPECT_EQ(screen_row_text(3), "          aXbcd");
    bios_keyboard_flags = 0;
}

TEST_F(LineInput, DelAndBackspaceShortenTheText) {
    char buf[9] = "abcdef";
    headless_push_keys({key::right, key::del, key::end, key::backspace, key::home, key::del, key::enter});
    EXPECT_EQ(edit(buf, 8), 1);
    EXPECT_STREQ(buf, "cde");
    EXPECT_EQ(screen_row_text(3), "          cde");
}

TEST_F(LineInput, RightStopsAtTheEndOfTheTextAndTabIsIgnored) {
    char buf[11] = "ab";
    headless_push_keys({key::right, key::right, key::right, key::right, key::tab, 'c', key::enter});
    EXPECT_EQ(edit(buf, 10), 1);
    EXPECT_STREQ(buf, "abc");
}

TEST_F(LineInput, LeftFromColumnZeroGoesToTheRowAbove) {
    set_cursor_position(4, 78);
    char buf[6] = "abcd";
    headless_push_keys({key::end, key::left, key::left, 'Z', key::enter});
    EXPECT_EQ(edit(buf, 5), 1);
    EXPECT_STREQ(buf, "abZd");
    EXPECT_EQ(cell_char(5, 0), 'Z');
}

}  // namespace
}  // namespace zam
