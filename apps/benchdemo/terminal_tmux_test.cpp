// benchdemo in a real terminal: the program binary runs in an 80 x 25 tmux
// window in a scratch directory, keys arrive through send-keys.  The same
// keys are first run headless in this process; at every key wait the
// terminal must show the headless screen (times of day and durations
// masked, since the clocks differ).  Then the files the run left are
// checked, and a second run on a read-only "test.dbf" must end with the
// last screen and the report of runtime error 5 in the terminal.  Skipped
// without tmux.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "apps/benchdemo/benchdemo_test_env.hpp"
#include "runtime/platform/testing/tmux_session.hpp"
#include "runtime/screen/key_codes.hpp"

namespace zam::benchdemo {
namespace {

using namespace zam::benchdemo::testing;

// Rows without trailing blanks, trailing empty rows dropped (the form of
// screen_as_text).
std::string normalised(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? "\n" : "") + rows[i];
    return out;
}

// Times of day become "hh:mm:ss"; the digits of the duration rows (20 and
// 21 of the database tests) become 9.
std::string masked(const std::string& screen) {
    static const std::regex time("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
    std::istringstream in(std::regex_replace(screen, time, "hh:mm:ss"));
    std::string line, out;
    for (int row = 0; std::getline(in, line); ++row) {
        if ((row == 20 || row == 21) && line.find("auer:") != std::string::npos)  // Dauer:, Gesamtdauer:
            for (char& c : line)
                if (c >= '0' && c <= '9') c = '9';
        out += (row ? "\n" : "") + line;
    }
    return out;
}

std::string program_path() { return (fs::path(own_executable()).parent_path() / "benchdemo").string(); }

// The program in its own window in `dir`; when it ends, the window shows
// its exit code.
TmuxSession start_window(const fs::path& dir, const std::string& program) {
    return TmuxSession("zambd", {.command = program, .dir = dir.string(), .on_end = "echo program-ended rc=$?"});
}
std::string screen(TmuxSession& w) { return normalised(w.capture()); }
// Polls until the masked screen equals `want`; false after 30 s (a loaded
// machine may be slow to start the program).
bool wait_for_screen(TmuxSession& w, const std::string& want, std::string& shown) {
    return TmuxSession::wait_until(
        [&] {
            shown = masked(screen(w));
            return shown == want;
        },
        600);
}
// Polls until the window or what scrolled above it shows `text`; false
// after 30 s.
bool wait_for_text(TmuxSession& w, const std::string& text) {
    return TmuxSession::wait_until([&] { return w.history().find(text) != std::string::npos; }, 600);
}

// The keys of the session, for tmux and headless.
struct Batch {
    const char* tmux;
    std::uint16_t key;
};
const std::vector<Batch> kSession = {
    {"3", '3'},          // the menu
    {"Enter", key::enter},  // test 3's start prompt
    {"Space", ' '},      // test 3 done
    {"4", '4'},          // the menu again
    {"Enter", key::enter},  // test 4's start prompt
    {"Escape", key::esc},   // test 4 done: Esc returns too
    {"x", 'x'},          // the menu: X quits
};

class BenchdemoTerminal : public BenchdemoTest {
protected:
    // The screens of a headless run at each key wait, masked.
    std::vector<std::string> headless_screens(const std::vector<Batch>& batches) {
        std::vector<std::string> screens;
        std::vector<std::function<void()>> waits;
        for (const Batch& b : batches)
            waits.push_back([&screens, b] {
                screens.push_back(masked(screen_as_text()));
                headless_push_key(b.key);
            });
        EXPECT_TRUE(run(waits));
        return screens;
    }
};

TEST_F(BenchdemoTerminal, MenuDatabaseAndIndexTestsAndQuitAsHeadless) {
    if (!have_tmux()) GTEST_SKIP() << "tmux missing (scripts/deps.sh installs it)";
    const std::string program = program_path();
    ASSERT_TRUE(fs::exists(program)) << "build the benchdemo target first: " << program;
    std::vector<std::string> expected = headless_screens(kSession);
    ASSERT_EQ(expected.size(), kSession.size());
    ASSERT_EQ(end_.exit_code(), 0);
    ASSERT_NE(expected[2].find("LOCATE ausführen"), std::string::npos) << expected[2];

    fs::path dir = dir_.path() / "terminal";
    fs::create_directory(dir);
    {
        TmuxSession w = start_window(dir, program);
        for (std::size_t i = 0; i < kSession.size(); ++i) {
            std::string shown;
            ASSERT_TRUE(wait_for_screen(w, expected[i], shown))
                << "wait " << i << ", terminal:\n" << shown << "\nheadless:\n" << expected[i];
            w.send(kSession[i].tmux);
        }
        ASSERT_TRUE(wait_for_text(w, "program-ended rc=0")) << w.history();
        // X cleared the screen before the end.
        EXPECT_EQ(normalised(screen(w)), "program-ended rc=0");
    }
    // Test 4 replaced the files of test 3.
    auto table = file_bytes((dir / "test.dbf").string());
    EXPECT_EQ(dbf_record_count(table), 5000u);
    IndexCheckResult check = check_index_file((dir / "testx.zix").string(), 4);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.entries, 5001u);
    EXPECT_EQ(check.entry_size, 35);
}

TEST_F(BenchdemoTerminal, ReadOnlyTableShowsTheLastScreenThenRuntimeError5) {
    if (!have_tmux()) GTEST_SKIP() << "tmux missing (scripts/deps.sh installs it)";
    const std::string program = program_path();
    ASSERT_TRUE(fs::exists(program)) << "build the benchdemo target first: " << program;

    // Headless first: the screen the error leaves.
    std::ofstream("test.dbf") << "schreibgeschuetzt";
    ASSERT_EQ(chmod("test.dbf", 0444), 0);
    ASSERT_TRUE(run({keys({'3'}), keys({key::enter})}));
    ASSERT_EQ(end_.error(), 5);
    const std::string last = screen_as_text();

    fs::path dir = dir_.path() / "terminal";
    fs::create_directory(dir);
    std::ofstream((dir / "test.dbf").string()) << "schreibgeschuetzt";
    ASSERT_EQ(chmod((dir / "test.dbf").c_str(), 0444), 0);
    TmuxSession w = start_window(dir, program);
    ASSERT_TRUE(wait_for_text(w, "Auswahlmen")) << w.history();
    w.send("3");
    ASSERT_TRUE(wait_for_text(w, "ESC = Abbruch")) << w.history();
    w.send("Enter");
    ASSERT_TRUE(wait_for_text(w, "program-ended rc=1")) << w.history();
    std::string after = normalised(w.history());
    std::size_t screen_at = after.rfind(last);
    ASSERT_NE(screen_at, std::string::npos) << "the last screen stays readable:\n" << after;
    std::string tail = after.substr(screen_at + last.size());
    EXPECT_EQ(tail, "\n\nZAM Laufzeitfehler Nr.: 000005\n\nprogram-ended rc=1") << after;
    EXPECT_EQ(file_bytes((dir / "test.dbf").string()).size(), 17u);
}

}  // namespace
}  // namespace zam::benchdemo
