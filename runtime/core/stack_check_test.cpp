// The stack check against the real stack.
#include "runtime/core/stack_check.hpp"

#include <string>

#include <gtest/gtest.h>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/platform/process_end.hpp"

namespace zam {
namespace {

int depth = 0;
bool closed = false;
bool hooked = false;

// A compiled procedure that calls itself without end.
#pragma GCC diagnostic ignored "-Winfinite-recursion"
void runaway(int n) {
    volatile char locals[200];
    stack_check(sizeof locals);
    locals[0] = static_cast<char>(n);
    ++depth;
    runaway(n + locals[0] % 2);
    locals[1] = 0;  // keeps the call from being a tail call
}

void note_close(void*) { closed = true; }

TEST(StackCheck, StackOverflowClosesRegisteredTablesBeforeEnding254) {
    ProcessEndCapture end;
    reset_close_registry();
    close_at_exit_init();
    int obj;
    register_close(note_close, &obj, CloseKind::table);
    settings.exit_hook = [] { hooked = true; };
    static bool restored = false;
    display_shutdown_hook = [] { restored = true; };
    depth = 0;
    ASSERT_TRUE(end.run([] { runaway(0); }));
    EXPECT_EQ(end.exit_code(), 254);
    EXPECT_EQ(end.output(), "\r\nStapel-\x9A" "berlauf");
    EXPECT_GT(depth, 1000) << "it ran deep into the real stack first";
    EXPECT_TRUE(closed) << "open tables are closed, so their records and counts stay";
    EXPECT_FALSE(hooked);
    EXPECT_TRUE(restored) << "the terminal is restored on this way out too";
    display_shutdown_hook = [] {};
    settings.exit_hook = hook_does_nothing;
    reset_close_registry();
}

TEST(StackCheck, LocalsThatWouldLeaveTooLittleStackStop) {
    ProcessEndCapture end;
    EXPECT_FALSE(end.run([] { stack_check(1000); }));
    EXPECT_TRUE(end.run([] { stack_check(0xFFFFFFF0u); }));
    EXPECT_EQ(end.exit_code(), 254);
}

// The real thing in a child process: the process ends with 254 before the
// kernel would stop it.
TEST(StackCheckDeathTest, RealProcessEndsWith254) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runaway(0), ::testing::ExitedWithCode(254), "");
}

}  // namespace
}  // namespace zam
