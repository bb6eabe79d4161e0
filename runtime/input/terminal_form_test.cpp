// A form and a menu in a real terminal behave as in the headless display.
//
// The same demo (SAY, three GETs, READ, a PROMPT menu with messages, MENU
// TO) runs twice with the same keys: headless, recording the screen at
// every key wait, and as this test binary's own helper inside an 80 x 25
// tmux window (ZAM_INPUT_DEMO set), where the keys arrive through
// send-keys.  At each wait every cell of the window (capture-pane -e:
// glyph, foreground, background) and the cursor must match the headless
// screen, and the variables, READ's result and LASTKEY() must match at the
// end.  While the menu waits, the helper must use no CPU.  Skipped without
// tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/input/get_field.hpp"
#include "runtime/input/menu.hpp"
#include "runtime/input/prompt_list.hpp"
#include "runtime/input/read_gets.hpp"
#include "runtime/input/say.hpp"
#include "runtime/input/status_line.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/testing/scratch_dir.hpp"
#include "runtime/platform/testing/tmux_session.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/screen/colour.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/screen_clear.hpp"
#include "runtime/screen/stuff_buffer.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/values/cp437.hpp"
#include "runtime/values/date_value.hpp"

namespace zam {
namespace {

struct DemoResult {
    char name[16] = "          ";
    DateValue birthday{};
    double amount = 0;
    int16_t choice = 3;
    uint16_t read_result = 0xFFFF, read_key = 0, menu_key = 0;

    std::string text() const {
        std::ostringstream o;
        o << name << "|" << int(birthday.day) << "." << int(birthday.month) << "." << birthday.year
          << "|" << amount << "|" << choice << "|" << read_result << "|" << read_key << "|" << menu_key;
        return o.str();
    }
};

void demo(DemoResult& r) {
    settings.date_format = 4;
    set_color("W/B", "N/W");
    clear_screen();
    set_cursor_position(1, 2);
    say_at("Formular"_cp437);
    set_cursor_position(3, 2);
    say_at("Name:    ");
    get_char(r.name, {.picture = "@!"});
    set_cursor_position(4, 2);
    say_at("Geboren: ");
    get_date(r.birthday);
    set_cursor_position(5, 2);
    say_at("Betrag:  ");
    get_number(r.amount, {.picture = "9999.99"});
    r.read_result = read_gets();
    r.read_key = last_key_code();

    set_message_row(24);
    set_cursor_position(10, 5);
    prompt_add("Anfg.", " Erster Satz");
    set_cursor_position(10, 15);
    prompt_add("Zurück"_cp437);
    set_cursor_position(10, 25);
    prompt_add("Ende", " Programm beenden");
    menu_to(r.choice);
    r.menu_key = last_key_code();
    set_cursor_position(12, 2);
    say_at("Wahl:");
    double shown = r.choice;
    say_number(shown, "99");
}

// The keys between the waits: for tmux (send-keys arguments) and headless.
const std::vector<KeyBatch>& batches() {
    static const std::vector<KeyBatch> b = {
        {"-l 'müller'", {'m', 0x81, 'l', 'l', 'e', 'r'}},
        {"Down", {key::down}},
        {"-l '05038712.5'", {'0', '5', '0', '3', '8', '7', '1', '2', '.', '5'}},
        {"Enter", {key::enter}},  // READ ends; the menu starts on "Ende"
        {"Left", {key::left}},
        {"z", {'z'}},             // first letter: "Zurück" at once
        {"Enter", {key::enter}},  // the helper's last wait
    };
    return b;
}

int mismatches(const TerminalRows& a, const TerminalRows& b, std::string* first) {
    int n = 0;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            if (!same_look(a[r][c], b[r][c])) {
                if (n++ == 0 && first != nullptr) {
                    std::ostringstream o;
                    o << "cell " << r << "," << c << ": terminal U+" << std::hex << int(a[r][c].ch)
                      << std::dec << " fg " << a[r][c].fg << " bg " << a[r][c].bg << ", headless U+"
                      << std::hex << int(b[r][c].ch) << std::dec << " fg " << b[r][c].fg << " bg "
                      << b[r][c].bg << "\nterminal row: " << row_utf8(a, r)
                      << "\nheadless row: " << row_utf8(b, r);
                    *first = o.str();
                }
            }
    return n;
}

// CPU seconds (user + system) the process has used.
double cpu_seconds(int pid) {
    std::string stat = read_host_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoul(field);
        if (i == 15) stime = std::stoul(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class TmuxWindow : public TmuxSession {
public:
    explicit TmuxWindow(const std::string& out)
        : TmuxSession("zaminp", {.command = "ZAM_INPUT_DEMO=" + out + " " + self_test_command("InputTerminalHelper.Run")}) {}
    // Polls until the window shows `want` with its cursor; false after 5 s.
    bool wait_for(const TerminalScreen& want, std::string& why) {
        return wait_until([&] {
            TerminalScreen shown = screen();
            int bad = mismatches(shown.cells, want.cells, &why);
            if (bad == 0 && shown.cursor_row == want.cursor_row && shown.cursor_col == want.cursor_col) return true;
            if (bad == 0) {
                std::ostringstream o;
                o << "cursor at " << shown.cursor_row << "," << shown.cursor_col << ", headless " << want.cursor_row
                  << "," << want.cursor_col;
                why = o.str();
            }
            return false;
        });
    }
};

// The helper: runs inside tmux with the terminal display.
TEST(InputTerminalHelper, Run) {
    const char* out = std::getenv("ZAM_INPUT_DEMO");
    if (out == nullptr) GTEST_SKIP() << "runs only inside the terminal test";
    {
        std::ofstream pid(std::string(out) + ".pid");
        pid << getpid();
    }
    console_init();
    keyboard_stuffing_init();
    DemoResult r;
    demo(r);
    {
        std::ofstream res(out);
        res << r.text();
    }
    wait_key();
    program_exit(0);
}

TEST(InputTerminal, FormAndMenuMatchTheHeadlessRun) {
    if (!have_tmux()) GTEST_SKIP() << "tmux missing (scripts/deps.sh installs it)";

    // Headless: the screen at every key wait, the result at the end.
    std::vector<TerminalScreen> expected;
    DemoResult headless;
    {
        RuntimeSettings saved = settings;
        HeadlessScope scope;
        ProcessEndCapture end;
        keyboard_stuffing_init();
        stuff_clear();
        bios_keyboard_flags = 0;
        set_cursor_position(0, 0);
        KeyWaitSteps steps;
        add_recording_steps(steps, batches(), expected);
        steps.install();
        bool ended = end.run([&] {
            demo(headless);
            wait_key();
        });
        EXPECT_FALSE(ended) << "headless run ended early, error " << end.error();
        headless_on_exhausted(nullptr);
        clear_gets();
        prompt_release();
        set_idle_routine(nullptr);
        settings = saved;
    }
    ASSERT_EQ(expected.size(), batches().size());
    EXPECT_STREQ(headless.name, "M\x9ALLER    ");
    EXPECT_EQ(headless.birthday, (DateValue{5, 3, 1987}));
    EXPECT_EQ(headless.amount, 12.5);
    EXPECT_EQ(headless.read_result, 0);
    EXPECT_EQ(headless.read_key, key::enter);
    EXPECT_EQ(headless.choice, 2);
    EXPECT_EQ(headless.menu_key, 'z');

    // The terminal: the same screens at the same waits.
    char dir[] = "/tmp/zam-input-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string out = std::string(dir) + "/result";
    {
        TmuxWindow w(out);
        for (std::size_t i = 0; i < batches().size(); ++i) {
            std::string why;
            ASSERT_TRUE(w.wait_for(expected[i], why))
                << "wait " << i << ": " << why << "\n" << w.capture(false);
            if (i == 5) {
                // The menu waits: no CPU is spent while no key comes.
                int pid = std::atoi(read_host_file(out + ".pid").c_str());
                double before = cpu_seconds(pid);
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                double used = cpu_seconds(pid) - before;
                EXPECT_GE(before, 0);
                EXPECT_LT(used, 0.1) << "the menu's key poll used " << used << " s of CPU in 1 s";
            }
            w.send(batches()[i].tmux);
        }
        ASSERT_TRUE(w.wait_for_text("helper-ended")) << w.capture(false);
    }
    DemoResult terminal_expected = headless;
    EXPECT_EQ(read_host_file(out), terminal_expected.text());
    std::remove((out + ".pid").c_str());
    std::remove(out.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace zam
