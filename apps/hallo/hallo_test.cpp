#include "apps/hallo/hallo.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/core/stack_check.hpp"
#include "runtime/core/startup.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/process_end.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {
namespace {

struct Ended {
    int code;
};
[[noreturn]] void throw_end(int code) { throw Ended{code}; }

std::string g_printed;

class Hallo : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = set_process_end_handler(throw_end);
        settings.console_on = 1;
        settings.print_on = 0;
        settings.standard_color = 0x07;
        g_printed.clear();
        console_init();
    }
    void TearDown() override {
        set_process_end_handler(previous_);
        settings.console_on = 1;
        settings.print_on = 0;
        printer_out_hook = nullptr;
    }
    // Runs the program as its entry does; returns the exit code.
    int run_program(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        InitRecord table[] = {{init_signature, 4, console_init}};
        try {
            program_entry(static_cast<int>(argv.size()), argv.data(), table, hallo_main, nullptr);
        } catch (const Ended& e) {
            return e.code;
        }
        return -1;
    }
    HeadlessScope scope;
    ProcessEndHandler previous_ = nullptr;
};

TEST_F(Hallo, ClearsAndGreetsOnTheSecondRowWithExitCode0) {
    set_cell(10, 10, 'x', 0x4F);
    set_cursor_position(10, 11);
    EXPECT_EQ(run_program({"hallo", "beliebig", "MONO"}), 0);
    EXPECT_EQ(screen_as_text(), "\nHallo Welt...");
    EXPECT_EQ(cell_attr(1, 0), 0x07);
    EXPECT_EQ(cell_attr(10, 10), 0x07);
    EXPECT_EQ(bios_cursor_position().row, 1);
    EXPECT_EQ(bios_cursor_position().col, 13);
}

TEST_F(Hallo, WidthsCutAndPad) {
    console_write_width(3, "Hallo Welt...");
    console_write("|");
    console_write_width(15, "Hallo Welt...");
    console_write("|");
    console_write_width(0, "Hallo");
    console_write_width(-1, "Welt");
    EXPECT_EQ(screen_row_text(0), "Hal|Hallo Welt...  |Welt");
}

TEST_F(Hallo, PrintOnAndConsoleOffSendsOnlyToThePrinterHook) {
    settings.console_on = 0;
    settings.print_on = 1;
    console_write("Hallo");  // the hook does nothing in this build
    printer_out_hook = [](const char* s) { g_printed += s; };
    console_newline();
    console_write_width(-1, "Hallo Welt...");
    EXPECT_EQ(g_printed, "\r\nHallo Welt...");
    EXPECT_EQ(screen_as_text(), "");
}

TEST_F(Hallo, CommandTailKeepsItsLeadingBlank) {
    char a0[] = "hallo", a1[] = "MONO";
    char* argv[] = {a0, a1};
    EXPECT_EQ(command_tail_from_arguments(2, argv), " MONO");
    EXPECT_EQ(command_tail_from_arguments(1, argv), "");
}

TEST_F(Hallo, StackOverflowPrintsItsMessageAndEndsWith254) {
    std::fflush(stdout);
    FILE* tmp = std::tmpfile();
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(tmp), STDOUT_FILENO);
    int code = -1;
    try {
        stack_check(0x7FFFFFFF);
    } catch (const Ended& e) {
        code = e.code;
    }
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::rewind(tmp);
    char buf[64] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, tmp);
    std::fclose(tmp);
    EXPECT_EQ(code, 254);
    EXPECT_EQ(std::string(buf, n), "\r\nStack Overflow.");
    stack_check(0);  // a procedure with room returns
}

}  // namespace
}  // namespace zam
