#include <gtest/gtest.h>

#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/box.hpp"
#include "runtime/screen/frame.hpp"
#include "runtime/values/cp437.hpp"

namespace zam {
namespace {

class Drawing : public ::testing::Test {
protected:
    void SetUp() override { settings.standard_color = 0x07; }
    HeadlessScope scope;
};

TEST_F(Drawing, SingleAndDoubleFrames) {
    frame_region(1, 2, 3, 6, 0, 0);
    EXPECT_EQ(screen_row_text(1), "  ┌───┐");
    EXPECT_EQ(screen_row_text(2), "  │   │");
    EXPECT_EQ(screen_row_text(3), "  └───┘");
    frame_region(5, 0, 6, 1, 0, 1);
    EXPECT_EQ(screen_row_text(5), "╔╗");
    EXPECT_EQ(screen_row_text(6), "╚╝");
}

TEST_F(Drawing, LinesAndDegenerateFrames) {
    frame_region(0, 3, 0, 5, 0, 1);
    EXPECT_EQ(screen_row_text(0), "   ═══");
    frame_region(2, 1, 4, 1, 0, 0);
    EXPECT_EQ(screen_row_text(2), " │");
    EXPECT_EQ(screen_row_text(4), " │");
    frame_region(6, 9, 6, 4, 0, 0);  // right < left: nothing
    frame_region(9, 4, 7, 4, 0, 0);  // bottom < top: nothing
    EXPECT_EQ(screen_row_text(6), "");
    EXPECT_EQ(screen_row_text(7), "");
}

TEST_F(Drawing, ClearFlagBlanksTheRegionInStandardColour) {
    frame_region(0, 0, 3, 10, 0, 0);
    settings.standard_color = 0x1F;
    frame_region(1, 1, 2, 3, 1, 1);
    EXPECT_EQ(screen_row_text(1), "│         │");
    EXPECT_EQ(cell_attr(2, 3), 0x1F);
    EXPECT_EQ(cell_attr(2, 4), 0x07);
}

TEST_F(Drawing, BoxWithShadowOnTheRightAndBottom) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) set_cell(static_cast<uint16_t>(r), static_cast<uint16_t>(c), '.', 0x4E);
    draw_box(5, 1, 20, 75, "┌─┐│┘─└│"_cp437, " ", 0x1F, 0x1E, 6);
    EXPECT_EQ(cell_char(5, 1), 0xDA);
    EXPECT_EQ(cell_char(5, 74), 0xBF);
    EXPECT_EQ(cell_char(19, 74), 0xD9);
    EXPECT_EQ(cell_char(19, 1), 0xC0);
    EXPECT_EQ(cell_attr(5, 1), 0x1F);
    EXPECT_EQ(cell_char(10, 10), ' ');
    EXPECT_EQ(cell_attr(10, 10), 0x1E);
    // Shadow: column 75 rows 6-20, row 20 columns 2-74, characters kept.
    for (int r = 6; r <= 20; ++r) {
        EXPECT_EQ(cell_attr(static_cast<uint16_t>(r), 75), 0x06) << r;
        EXPECT_EQ(cell_char(static_cast<uint16_t>(r), 75), '.');
    }
    for (int c = 2; c <= 74; ++c) EXPECT_EQ(cell_attr(20, static_cast<uint16_t>(c)), 0x06) << c;
    EXPECT_EQ(cell_attr(5, 75), 0x4E);
    EXPECT_EQ(cell_attr(20, 1), 0x4E);
    EXPECT_EQ(cell_attr(21, 10), 0x4E);
}

TEST_F(Drawing, FillPatternCarriesAcrossRows) {
    draw_box(0, 0, 3, 5, "++++++++", "abc", 0x07, 0x07, 0);
    EXPECT_EQ(screen_row_text(1), "+abca+");
    EXPECT_EQ(screen_row_text(2), "+bcab+");
}

TEST_F(Drawing, BoxWithoutInnerCellsOrFillGetsOnlyItsFrame) {
    draw_box(0, 0, 1, 3, "12345678", "#", 0x07, 0x07, 0);
    EXPECT_EQ(screen_row_text(0), "1223");
    EXPECT_EQ(screen_row_text(1), "7665");
    draw_box(3, 0, 5, 2, "12345678", "", 0x07, 0x70, 0);
    EXPECT_EQ(screen_row_text(4), "8 4");
    EXPECT_EQ(cell_attr(4, 1), 0x07);
}

TEST_F(Drawing, BoxOverTheWholeScreenAndBeyondIsAbsorbed) {
    // The address book draws a box over rows 0-25 and columns 0-80.
    draw_box(0, 0, 25, 80, "┌─┐│┘─└│"_cp437, " ", 0x1F, 0x1F, 0);
    EXPECT_EQ(cell_char(0, 0), 0xDA);
    EXPECT_EQ(cell_char(0, 79), 0xC4);
    EXPECT_EQ(cell_char(24, 0), 0xB3);
}

TEST_F(Drawing, ShadowOnTheLeftAndTopShiftsTowardThatCorner) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) set_cell(static_cast<uint16_t>(r), static_cast<uint16_t>(c), '.', 0x4E);
    draw_box(0, 0, 5, 10, "++++++++", " ", 0x1F, 0x1F, 9);
    EXPECT_EQ(cell_char(1, 1), '+');  // frame moved down and right
    EXPECT_EQ(cell_char(5, 10), '+');
    for (int r = 0; r <= 4; ++r) EXPECT_EQ(cell_attr(static_cast<uint16_t>(r), 0), 0x06) << r;
    EXPECT_EQ(cell_attr(5, 0), 0x4E);
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(cell_attr(0, static_cast<uint16_t>(c)), 0x06) << c;
    EXPECT_EQ(cell_attr(0, 10), 0x4E);
}

}  // namespace
}  // namespace zam
