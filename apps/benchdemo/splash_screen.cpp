// The title screen and its delay loop.
#include "apps/benchdemo/benchdemo.hpp"
#include "apps/benchdemo/test_screen.hpp"
#include "runtime/core/stack_check.hpp"
#include "runtime/screen/frame.hpp"
#include "runtime/screen/screen_clear.hpp"

namespace zam::benchdemo {

void splash_screen() {
    stack_check(0);
    clear_screen();
    // The frames stay, each inside the one before, the innermost on rows
    // 11 to 13.
    for (std::uint16_t i = 0; i <= 11; ++i) {
        frame_region(i, 2 * i, 24 - i, 79 - 2 * i, 0, 1);
        delay_loop(5000);
    }
    say(12, 36, "Z  A  M");
    delay_loop(100000);
}

void delay_loop(std::int32_t count) {
    // The counter lives in memory as the compiled loop keeps it, so the
    // delay depends only on the speed of the machine.
    volatile std::int32_t counter = 1;
    while (counter <= count) counter = counter + 1;
}

}  // namespace zam::benchdemo
