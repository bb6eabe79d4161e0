#include "runtime/screen/saved_region.hpp"

#include <gtest/gtest.h>

#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/video_buffer.hpp"

namespace zam {
namespace {

void fill(uint8_t ch, uint8_t attr) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) set_cell(static_cast<uint16_t>(r), static_cast<uint16_t>(c), ch, attr);
}

TEST(SavedRegion, RestoreWritesTheCellsBackToTheirPlace) {
    HeadlessScope scope;
    fill('a', 0x1E);
    ScreenHandle h = save_screen_region(2, 3, 4, 79);
    fill('b', 0x07);
    restore_screen_region(h);
    EXPECT_EQ(cell_char(2, 3), 'a');
    EXPECT_EQ(cell_attr(4, 79), 0x1E);
    EXPECT_EQ(cell_char(2, 2), 'b');
    EXPECT_EQ(cell_char(5, 3), 'b');
}

TEST(ScreenStack, PushPopPeekAreLastInFirstOut) {
    HeadlessScope scope;
    fill('1', 0x07);
    push_screen();
    fill('2', 0x07);
    push_screen(22, 0, 22, 79);
    fill('3', 0x07);
    EXPECT_EQ(screen_stack_depth(), 2);
    peek_screen();
    EXPECT_EQ(cell_char(22, 5), '2');
    EXPECT_EQ(cell_char(21, 5), '3');
    fill('4', 0x07);
    pop_screen();
    EXPECT_EQ(cell_char(22, 5), '2');
    pop_screen();
    EXPECT_EQ(cell_char(22, 5), '1');
    EXPECT_EQ(cell_char(0, 0), '1');
    EXPECT_EQ(screen_stack_depth(), 0);
}

TEST(ScreenStack, PopOrPeekOnAnEmptyStackIsError278) {
    HeadlessScope scope;
    ProcessEndCapture end;
    EXPECT_TRUE(end.run([] { pop_screen(); }));
    EXPECT_EQ(end.error(), 278);
    EXPECT_TRUE(end.run([] { peek_screen(); }));
    EXPECT_EQ(end.error(), 278);
}

}  // namespace
}  // namespace zam
