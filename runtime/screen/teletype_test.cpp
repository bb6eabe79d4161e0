#include "runtime/screen/teletype.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/screen_clear.hpp"

namespace zam {
namespace {

class Teletype : public ::testing::Test {
protected:
    void SetUp() override {
        settings.standard_color = 0x07;
        settings.device_is_printer = 0;
        console_init();
        clear_screen();
    }
    HeadlessScope scope;
};

TEST_F(Teletype, CharactersAdvanceAndMoveTheHardwareCursor) {
    settings.standard_color = 0x1E;
    console_put_char('A');
    console_put_char(0x00);  // NUL is stored as a glyph too
    console_put_char(0x01);
    EXPECT_EQ(cell_char(0, 0), 'A');
    EXPECT_EQ(cell_attr(0, 0), 0x1E);
    EXPECT_EQ(cell_char(0, 2), 0x01);
    EXPECT_EQ(console_cursor, 6);
    EXPECT_EQ(bios_cursor_position().col, 3);
}

TEST_F(Teletype, CrLfAndScrollOnTheLastRow) {
    console_put_string("eins\r\nzwei");
    EXPECT_EQ(screen_row_text(0), "eins");
    EXPECT_EQ(screen_row_text(1), "zwei");
    set_cursor_position(24, 3);
    console_put_string("unten\n");
    EXPECT_EQ(screen_row_text(23), "   unten");
    EXPECT_EQ(get_cursor_position().row, 24);
    EXPECT_EQ(get_cursor_position().col, 8);
    EXPECT_EQ(screen_row_text(0), "zwei");
}

TEST_F(Teletype, PutCharScrollsOnlyWhenTheNextCharacterComes) {
    screen_row_text(0);
    set_cursor_position(0, 0);
    console_put_char('T');
    set_cursor_position(24, 79);
    console_put_char('x');
    EXPECT_EQ(console_cursor, 4000);
    EXPECT_EQ(cell_char(24, 79), 'x');
    EXPECT_EQ(screen_row_text(0), "T");
    console_put_char('y');
    EXPECT_EQ(cell_char(23, 79), 'x');
    EXPECT_EQ(cell_char(24, 0), 'y');
    EXPECT_EQ(screen_row_text(0), "");
}

TEST_F(Teletype, PutStringScrollsAtOnceAfterTheBottomRightCell) {
    set_cursor_position(0, 0);
    console_put_char('T');
    set_cursor_position(24, 78);
    console_put_string("ab");
    EXPECT_EQ(cell_char(23, 78), 'a');
    EXPECT_EQ(cell_char(23, 79), 'b');
    EXPECT_EQ(console_cursor, 3840);
    EXPECT_EQ(screen_row_text(0), "");
    EXPECT_EQ(bios_cursor_position().row, 24);
    EXPECT_EQ(bios_cursor_position().col, 0);
}

TEST_F(Teletype, TabAtColumn75FillsToTheRowEnd) {
    set_cursor_position(3, 75);
    for (int c = 75; c < 80; ++c) set_cell(3, static_cast<uint16_t>(c), '#', 0x70);
    console_put_char('\t');
    for (int c = 75; c < 80; ++c) {
        EXPECT_EQ(cell_char(3, static_cast<uint16_t>(c)), ' ');
        EXPECT_EQ(cell_attr(3, static_cast<uint16_t>(c)), 0x07);
    }
    EXPECT_EQ(get_cursor_position().row, 4);
    EXPECT_EQ(get_cursor_position().col, 0);
    set_cursor_position(5, 8);
    console_put_string("\tx");  // on a tab stop: still at least one blank
    EXPECT_EQ(cell_char(5, 16), 'x');
}

TEST_F(Teletype, BelSoundsAndLeavesCursorAndCells) {
    set_cursor_position(2, 2);
    bios_set_cursor_position(9, 9);
    console_put_char(0x07);
    EXPECT_EQ(scope.display.bells, 1);
    EXPECT_EQ(bios_cursor_position().row, 9);
    EXPECT_EQ(cell_char(2, 2), ' ');
    EXPECT_EQ(console_cursor, cell_offset(2, 2));
}

TEST_F(Teletype, CursorShapeAndColourDisplay) {
    cursor_off();
    EXPECT_EQ(settings.cursor_visible, 0);
    EXPECT_TRUE(cursor_shape_hidden(bios_cursor_shape()));
    cursor_on();
    EXPECT_EQ(settings.cursor_visible, 1);
    EXPECT_EQ(bios_cursor_shape().start_line, 6);
    EXPECT_EQ(is_color_display(), 1);
    bios_equipment_word = kEquipmentMono;
    EXPECT_EQ(is_color_display(), 0);
    console_init();
    EXPECT_EQ(screen_segment, kMonoSegment);
    cursor_on();
    EXPECT_EQ(bios_cursor_shape().start_line, 12);
    EXPECT_EQ(bios_cursor_shape().end_line, 13);
}

int g_goto_row = -1, g_goto_col = -1;
TEST_F(Teletype, PositioningGoesToThePrinterWhileTheDeviceIsThePrinter) {
    PrinterGotoHook saved = printer_goto_hook;
    printer_goto_hook = [](int16_t r, int16_t c) { g_goto_row = r; g_goto_col = c; };
    set_cursor_position(3, 4);
    settings.device_is_printer = 1;
    set_cursor_position(10, 20);
    settings.device_is_printer = 0;
    printer_goto_hook = saved;
    EXPECT_EQ(g_goto_row, 10);
    EXPECT_EQ(g_goto_col, 20);
    EXPECT_EQ(row(), 3);
    EXPECT_EQ(col(), 4);
}

TEST_F(Teletype, ClearScreenBlanksInStandardColourAndHomesTheCursor) {
    console_put_string("Text");
    settings.standard_color = 0x1F;
    clear_screen();
    EXPECT_EQ(screen_as_text(), "");
    EXPECT_EQ(cell_attr(24, 79), 0x1F);
    EXPECT_EQ(console_cursor, 0);
}

TEST_F(Teletype, ScrollWindowUsesStandardColour) {
    console_put_string("a\r\nb\r\nc");
    settings.standard_color = 0x30;
    scroll_window(0, 0, 2, 0, 1);
    EXPECT_EQ(cell_char(0, 0), 'b');
    EXPECT_EQ(cell_char(1, 0), 'c');
    EXPECT_EQ(cell_attr(2, 0), 0x30);
    scroll_window(0, 0, 2, 0, 0);
    EXPECT_EQ(cell_char(1, 0), 'b');
    EXPECT_EQ(cell_char(0, 0), ' ');
}

}  // namespace
}  // namespace zam
