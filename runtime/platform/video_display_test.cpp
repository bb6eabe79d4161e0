#include <gtest/gtest.h>

#include <string>

#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/terminal_final_screen.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/platform/video_display.hpp"

namespace zam {
namespace {

void write_text(int row, int col, const char* s, uint8_t attr = 0x07) {
    for (; *s; ++s, ++col) set_cell(static_cast<uint16_t>(row), static_cast<uint16_t>(col),
                                    static_cast<uint8_t>(*s), attr);
}

TEST(HeadlessScreen, TextDropsTrailingBlanksAndRowsButKeepsLeadingRows) {
    HeadlessScope scope;
    write_text(1, 0, "Hallo Welt...");
    write_text(3, 2, "x");
    EXPECT_EQ(screen_as_text(), "\nHallo Welt...\n\n  x");
    EXPECT_EQ(screen_row_text(1), "Hallo Welt...");
}

TEST(HeadlessScreen, GlyphsAreTheCodePage437Characters) {
    HeadlessScope scope;
    // Box drawing, shading, E1h (sharp s, not a line-drawing glyph), the
    // arrows of the control codes 18h-1Bh, NUL shown blank.
    const uint8_t bytes[] = {0xC9, 0xCD, 0xBB, 0xB0, 0xB1, 0xB2, 0xE1, 0x18, 0x19, 0x1A, 0x1B, 0x00, 0x84};
    for (int i = 0; i < 13; ++i) set_cell(0, static_cast<uint16_t>(i), bytes[i], 0x07);
    EXPECT_EQ(screen_row_text(0), "╔═╗░▒▓ß↑↓→← ä");
}

TEST(HeadlessScreen, OnlyChangedCellsAreSent) {
    HeadlessScope scope;
    screen_flush();
    EXPECT_EQ(scope.display.cells_sent, 2000);
    write_text(5, 5, "abc");
    screen_flush();
    EXPECT_EQ(scope.display.cells_sent, 2003);
    screen_flush();
    EXPECT_EQ(scope.display.cells_sent, 2003);
}

TEST(HeadlessScreen, WritesPastTheScreenLandInSpareCells) {
    HeadlessScope scope;
    set_cell(25, 80, 'X', 0x4F);
    set_cell(24, 80, 'Y', 0x4F);  // column 80 of row 24 is row 25, column 0
    set_cell(0xFFFF, 0xFFFF, 'Z', 0x4F);
    EXPECT_EQ(screen_as_text(), "");
    EXPECT_EQ(cell_attr(24, 79), 0x07);
}

TEST(BiosVideo, ScrollUpAndDownMoveTheWindowOnly) {
    HeadlessScope scope;
    write_text(2, 0, "AAAA");
    write_text(3, 0, "BBBB");
    bios_scroll_up(1, 2, 1, 3, 2, 0x1F);
    EXPECT_EQ(screen_row_text(2), "ABBA");
    EXPECT_EQ(screen_row_text(3), "B  B");
    EXPECT_EQ(cell_attr(3, 1), 0x1F);
    bios_scroll_down(1, 2, 1, 3, 2, 0x07);
    EXPECT_EQ(screen_row_text(2), "A  A");
    EXPECT_EQ(screen_row_text(3), "BBBB");
    bios_scroll_up(0, 0, 0, 24, 79, 0x07);
    EXPECT_EQ(screen_as_text(), "");
}

TEST(FinalScreen, ColoursAndGlyphsForTheNormalScreen) {
    HeadlessScope scope;
    write_text(1, 0, "Hi", 0x4B);  // bright cyan on red
    static char out[kFinalScreenBytes];
    FinalScreenStyle st;
    st.terminal_lines = 3;
    std::string s(out, format_final_screen(video_memory(), 1, st, out, sizeof out));
    EXPECT_EQ(s, "\x1b[0m\x1b[3;1H\n\n\n\x1b[H\x1b[0m\r\n\x1b[0;96;41mHi\x1b[0m\r\n");
    st.sixteen = false;
    s.assign(out, format_final_screen(video_memory(), 1, st, out, sizeof out));
    EXPECT_NE(s.find("\x1b[0;36;1;41mHi"), std::string::npos);
    video_reset(0x07);
    EXPECT_EQ(format_final_screen(video_memory(), 0, st, out, sizeof out), 0u);
}

TEST(BiosKeyboard, InsToggleAndTypeaheadOrder) {
    HeadlessScope scope;
    headless_push_keys({'a', 0x8052, 'b'});
    EXPECT_EQ(bios_keyboard_flags & 0x80, 0x80);
    EXPECT_EQ(bios_key_read(), 0x1E61);
    EXPECT_EQ(bios_key_check(), 0x5200);
    EXPECT_EQ(bios_key_read(), 0x5200);
    EXPECT_EQ(bios_key_read(), 0x3062);
    EXPECT_EQ(bios_key_check(), 0);
}

TEST(BiosKeyboard, ExhaustedScriptEndsTheWaitAsAQuit) {
    HeadlessScope scope;
    EXPECT_FALSE(keyboard_quit_pending());
    EXPECT_EQ(bios_key_read(), 0);
    EXPECT_TRUE(keyboard_quit_pending());
}

}  // namespace
}  // namespace zam
