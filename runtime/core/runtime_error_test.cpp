// Runtime error reports, program end and the close-at-exit registry.
#include "runtime/core/runtime_error.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/platform/process_end.hpp"

namespace zam {
namespace {

std::vector<std::string> events;

class RuntimeError : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        reset_close_registry();
        close_at_exit_init();
    }
    void TearDown() override {
        reset_close_registry();
        exit_close_hook = hook_does_nothing;
        settings.exit_hook = hook_does_nothing;
        settings.error_handler_hook = nullptr;
        settings.after_error_hook = nullptr;
        settings.after_error_enabled = 0;
        display_shutdown_hook = [] {};
    }
    ProcessEndCapture end;
};

TEST_F(RuntimeError, ReportHasExactlySixDigits) {
    struct Case {
        std::uint16_t number;
        const char* digits;
    };
    for (Case c : {Case{311, "000311"}, Case{2, "000002"}, Case{1, "000001"}, Case{65535, "065535"},
                   Case{28, "000028"}}) {
        ASSERT_TRUE(end.run([&] { runtime_error(c.number); }));
        EXPECT_EQ(end.output(), std::string("\r\nZAM Laufzeitfehler Nr.: ") + c.digits + "\r\n\r\n");
        EXPECT_EQ(end.exit_code(), 1);
        EXPECT_EQ(settings.last_runtime_error, c.number);
    }
}

TEST_F(RuntimeError, DisplayIsShutDownBeforeTheReport) {
    static std::string* out = nullptr;
    std::string seen;
    out = &seen;
    display_shutdown_hook = [] { *out += "[screen]"; };
    struct Capture : DosServicesWrapper {
        std::string* s;
        Capture(DosServices& t, std::string* s) : DosServicesWrapper(t), s(s) {}
        void display_string(std::string_view t) override { s->append(t); }
    };
    ASSERT_TRUE(end.run([&] {
        ScopedDosServices<Capture> cap(&seen);
        runtime_error(303);
    }));
    EXPECT_EQ(seen.rfind("[screen]\r\nZAM Laufzeitfehler Nr.: 000303", 0), 0u) << seen;
}

void close_a(void*) { events.push_back("close a"); }
void close_failing(void*) {
    events.push_back("close failing");
    runtime_error(294);  // ignored: the report of the first error is running
    events.push_back("failing went on");
}
void close_b(void*) { events.push_back("close b"); }

TEST_F(RuntimeError, ErrorDuringProgramEndGivesNoSecondReport) {
    int x, y, z;
    register_close(close_a, &x, CloseKind::table);
    register_close(close_failing, &y, CloseKind::text_file);
    register_close(close_b, &z, CloseKind::table);
    ASSERT_TRUE(end.run([] { runtime_error(266); }));
    EXPECT_EQ(end.output(), "\r\nZAM Laufzeitfehler Nr.: 000266\r\n\r\n");
    EXPECT_EQ(end.error(), 266);
    EXPECT_EQ(events, (std::vector<std::string>{"close a", "close failing", "failing went on", "close b"}));
}

// A close that fails during a normal end reports; the report's own program
// end does not close the failing object (or those before it) again.
TEST_F(RuntimeError, FailingCloseAtQuitIsReportedOnceAndClosesEachObjectOnce) {
    int x, y, z;
    register_close(close_a, &x, CloseKind::table);
    register_close(close_failing, &y, CloseKind::table);
    register_close(close_b, &z, CloseKind::table);
    ASSERT_TRUE(end.run([] { program_exit(0); }));
    EXPECT_EQ(end.error(), 294);
    EXPECT_EQ(end.exit_code(), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"close a", "close failing", "close b"}));
}

TEST_F(RuntimeError, ProgramExitRunsExitHookThenClosesThenEnds) {
    settings.exit_hook = [] { events.push_back("exit hook"); };
    display_shutdown_hook = [] { events.push_back("display"); };
    int x;
    register_close(close_a, &x, CloseKind::table);
    ASSERT_TRUE(end.run([] { program_exit(7); }));
    EXPECT_EQ(end.exit_code(), 7);
    EXPECT_EQ(end.output(), "");
    EXPECT_EQ(events, (std::vector<std::string>{"exit hook", "close a", "display"}));
}

TEST_F(RuntimeError, HandlerHookReplacesTheReportAndAfterHookFollows) {
    settings.error_handler_hook = [] { events.push_back("handler"); };
    settings.after_error_hook = [] { events.push_back("after"); };
    ASSERT_TRUE(end.run([] { runtime_error(280); }));
    EXPECT_EQ(end.output(), "");
    EXPECT_EQ(events, (std::vector<std::string>{"handler"})) << "after_error_enabled is 0";
    events.clear();
    settings.after_error_enabled = 1;
    ASSERT_TRUE(end.run([] { runtime_error(280); }));
    EXPECT_EQ(events, (std::vector<std::string>{"handler", "after"}));
}

TEST_F(RuntimeError, ReporterReturnsWhenEnteredAgain) {
    settings.error_handler_hook = [] {
        runtime_error(999);  // returns at once
        events.push_back("nested returned");
    };
    ASSERT_TRUE(end.run([] { runtime_error(273); }));
    EXPECT_EQ(end.error(), 273);
    EXPECT_EQ(events, (std::vector<std::string>{"nested returned"}));
}

void close_counted(void*) { events.push_back("closed"); }

TEST_F(RuntimeError, RegistryHoldsHundredEntriesAndReusesTheFreedOne) {
    static int objects[101];
    for (int i = 0; i < close_registry_size; ++i)
        EXPECT_EQ(register_close(close_counted, &objects[i], CloseKind::table), i);
    ASSERT_TRUE(end.run([] { register_close(close_counted, &objects[100], CloseKind::table); }));
    EXPECT_EQ(end.error(), 263);
    reset_runtime_error_state();
    reset_close_registry();
    for (int i = 0; i < close_registry_size; ++i) register_close(close_counted, &objects[i], CloseKind::table);
    unregister_close(42);
    unregister_close(17);
    EXPECT_EQ(register_close(close_counted, &objects[100], CloseKind::text_file), 17);
    EXPECT_EQ(register_close(close_counted, &objects[100], CloseKind::text_file), 42);
    unregister_close(-1);   // left alone
    unregister_close(100);  // left alone
}

TEST_F(RuntimeError, CheckNotRegistered) {
    int a, b;
    int entry = register_close(close_a, &a, CloseKind::table);
    EXPECT_FALSE(end.run([&] { check_not_registered(&b); }));
    EXPECT_TRUE(end.run([&] { check_not_registered(&a); }));
    EXPECT_EQ(end.error(), 289);
    unregister_close(entry);
    EXPECT_FALSE(end.run([&] { check_not_registered(&a); }));
}

void close_table(void* o) {
    events.push_back("table " + std::to_string(*static_cast<int*>(o)));
}
void close_text(void*) { events.push_back("text"); }

TEST_F(RuntimeError, CloseDatabasesClosesTablesOnlyInPositionOrder) {
    int one = 1, two = 2, t = 0;
    register_close(close_text, &t, CloseKind::text_file);
    register_close(close_table, &two, CloseKind::table);
    register_close(close_table, &one, CloseKind::table);
    close_databases();
    EXPECT_EQ(events, (std::vector<std::string>{"table 2", "table 1"}));
    EXPECT_EQ(close_entry(0).kind, CloseKind::text_file);
}

}  // namespace
}  // namespace zam

namespace zam {
namespace {

// The real process end, in a child process.
TEST(RuntimeErrorDeathTest, RealProcessEndsWithItsExitCodes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runtime_error(2), ::testing::ExitedWithCode(runtime_error_exit_code), "");
    EXPECT_EXIT(program_exit(0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(program_exit(42), ::testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace zam
