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

#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>

#include "apps/benchdemo/benchdemo_test_env.hpp"
#include "runtime/screen/key_codes.hpp"

namespace zam::benchdemo {
namespace {

using namespace zam::benchdemo::testing;

std::string shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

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
        if ((row == 20 || row == 21) && line.find("Dauer") != std::string::npos)
            for (char& c : line)
                if (c >= '0' && c <= '9') c = '9';
        out += (row ? "\n" : "") + line;
    }
    return out;
}

std::string program_path() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    return (fs::path(self).parent_path() / "benchdemo").string();
}

class TmuxWindow {
public:
    TmuxWindow(const fs::path& dir, const std::string& program)
        : sock_("zambd" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
        std::string inner = "cd " + dir.string() + " && env LANG=C.UTF-8 TERM=tmux-256color " + program +
                            "; echo program-ended rc=$?; sleep 30";
        shell(tmux() + " -u -f /dev/null new-session -d -s z -x 80 -y 25 '" + inner + "'");
    }
    ~TmuxWindow() { shell(tmux() + " kill-server 2>/dev/null"); }
    std::string screen() { return normalised(shell(tmux() + " capture-pane -t z -p")); }
    // The visible screen and what scrolled above it.
    std::string history() { return shell(tmux() + " capture-pane -t z -p -S -100"); }
    void send(const std::string& keys) { shell(tmux() + " send-keys -t z " + keys); }
    // Polls until the masked screen equals `want`; false after 10 s.
    bool wait_for_screen(const std::string& want, std::string& shown) {
        for (int i = 0; i < 200; ++i) {
            shown = masked(screen());
            if (shown == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool wait_for_text(const std::string& text) {
        for (int i = 0; i < 200; ++i) {
            if (history().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    std::string tmux() { return "tmux -L " + sock_; }
    std::string sock_;
    static inline int count_ = 0;
};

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

    fs::path dir = dir_ / "terminal";
    fs::create_directory(dir);
    {
        TmuxWindow w(dir, program);
        for (std::size_t i = 0; i < kSession.size(); ++i) {
            std::string shown;
            ASSERT_TRUE(w.wait_for_screen(expected[i], shown))
                << "wait " << i << ", terminal:\n" << shown << "\nheadless:\n" << expected[i];
            w.send(kSession[i].tmux);
        }
        ASSERT_TRUE(w.wait_for_text("program-ended rc=0")) << w.history();
        // X cleared the screen before the end.
        EXPECT_EQ(normalised(w.screen()), "program-ended rc=0");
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

    fs::path dir = dir_ / "terminal";
    fs::create_directory(dir);
    std::ofstream((dir / "test.dbf").string()) << "schreibgeschuetzt";
    ASSERT_EQ(chmod((dir / "test.dbf").c_str(), 0444), 0);
    TmuxWindow w(dir, program);
    ASSERT_TRUE(w.wait_for_text("Auswahlmen")) << w.history();
    w.send("3");
    ASSERT_TRUE(w.wait_for_text("ESC = Abbruch")) << w.history();
    w.send("Enter");
    ASSERT_TRUE(w.wait_for_text("program-ended rc=1")) << w.history();
    std::string after = normalised(w.history());
    std::size_t screen_at = after.rfind(last);
    ASSERT_NE(screen_at, std::string::npos) << "the last screen stays readable:\n" << after;
    std::string tail = after.substr(screen_at + last.size());
    EXPECT_EQ(tail, "\n\nZAM Laufzeitfehler Nr.: 000005\n\nprogram-ended rc=1") << after;
    EXPECT_EQ(file_bytes((dir / "test.dbf").string()).size(), 17u);
}

}  // namespace
}  // namespace zam::benchdemo
