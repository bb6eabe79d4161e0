#include "runtime/screen/display_list.hpp"

#include <gtest/gtest.h>

#include "runtime/core/settings.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/video_buffer.hpp"

namespace zam {
namespace {

TEST(DisplayList, StatusLineStyleList) {
    HeadlessScope scope;
    settings.standard_color = 0x07;
    settings.enhanced_color = 0x70;
    // Row 0 in enhanced colour: "ZAM", a run of 5 dashes, then in standard
    // colour a vertical run of 3 bars down column 40.
    const uint8_t list[] = {0x05, 0x70, 0x02, 0x00, 0x00, 'Z', 'A', 'M', 0x03, 0x05, 0x00, '-',
                            0x01, 0x07, 0x02, 0x50, 0x00, 0x04, 0x03, 0x00, 0xB3, 0xA0, 0x00,
                            0x00, 'n', 'o'};
    draw_display_list(list);
    EXPECT_EQ(screen_row_text(0), "ZAM-----                                │");
    EXPECT_EQ(cell_attr(0, 0), 0x70);
    EXPECT_EQ(cell_attr(0, 7), 0x70);
    EXPECT_EQ(cell_attr(0, 40), 0x07);
    EXPECT_EQ(cell_char(1, 40), 0xB3);
    EXPECT_EQ(cell_char(2, 40), 0xB3);
    EXPECT_EQ(cell_char(3, 40), ' ');
}

}  // namespace
}  // namespace zam
