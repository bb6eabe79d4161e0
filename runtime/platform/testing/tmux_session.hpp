#pragma once
// Test support (header-only): a program in a real terminal, an 80 x 25
// tmux window, driven by send-keys and read back with capture-pane.
//
//   if (!have_tmux()) GTEST_SKIP() << "tmux missing (scripts/deps.sh installs it)";
//   TmuxSession w("zamscr", {.command = "ZAM_DEMO=1 " + self_test_command("DemoHelper.Run")});
//   ASSERT_TRUE(w.wait_for_text("Formular")) << w.capture(false);
//   w.send("Enter");  w.type("müller");
//   TerminalRows shown = parse_capture(w.capture(true));
//   ASSERT_TRUE(w.wait_for_text("helper-ended"));
//
// Each session has a tmux server of its own (socket named after the test
// process), so tests running at once never meet, and the destructor kills
// that server.  The window runs the command under LANG=C.UTF-8 and
// TERM=tmux-256color; when the command ends, the shell prints `on_end` and
// keeps the window 30 s, so the last screen and what followed it can still
// be read.  Polls try every 50 ms; a wait answers false when time runs out
// (5 s unless told).  Without tmux every call answers empty.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "runtime/platform/testing/key_wait_steps.hpp"
#include "runtime/platform/testing/terminal_cells.hpp"

namespace zam {

// Runs a shell command and answers what it wrote to standard output.
inline std::string shell_output(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

inline bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// The path of this test binary, to run it again as a helper (or to find
// programs built beside it).
inline std::string own_executable() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    return self;
}
// This test binary running only the test `filter` (the helper's test).
inline std::string self_test_command(const std::string& filter) {
    return own_executable() + " --gtest_filter=" + filter;
}

// The keys given at one key wait of a session that runs both ways: as
// send-keys arguments for the terminal, as runtime key codes for the
// headless run.
struct KeyBatch {
    const char* tmux;
    std::vector<std::uint16_t> keys;
};

// The headless half: steps that, at each key wait, record the screen in
// `screens` and then push the batch's keys.
inline void add_recording_steps(KeyWaitSteps& steps, const std::vector<KeyBatch>& batches,
                                std::vector<TerminalScreen>& screens) {
    for (const KeyBatch& b : batches)
        steps.add([&screens, &b] {
            screens.push_back(buffer_screen());
            for (std::uint16_t k : b.keys) headless_push_key(k);
        });
}

struct TmuxStart {
    std::string command;                       // shell words after the environment (no single quotes)
    std::string dir{};                         // working directory; empty: the test's
    std::string on_end = "echo helper-ended";  // runs when the command has ended
};

class TmuxSession {
public:
    // `name` starts the socket's name.
    TmuxSession(const std::string& name, const TmuxStart& start)
        : sock_(name + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
        std::string inner = (start.dir.empty() ? "" : "cd " + start.dir + " && ") +
                            "env LANG=C.UTF-8 TERM=tmux-256color " + start.command + "; " + start.on_end +
                            "; sleep 30";
        shell_output(tmux() + " -u -f /dev/null new-session -d -s z -x 80 -y 25 '" + inner + "'");
    }
    ~TmuxSession() { shell_output(tmux() + " kill-server 2>/dev/null"); }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // The window's rows; with `escapes` the SGR colours too (-e -N, for
    // parse_capture).
    std::string capture(bool escapes = false) {
        return shell_output(tmux() + " capture-pane -t z -p" + (escapes ? " -e -N" : ""));
    }
    // The window's rows with up to `lines` rows that scrolled above it
    // (what followed the program's last screen, such as an error report).
    std::string history(int lines = 100) {
        return shell_output(tmux() + " capture-pane -t z -p -S -" + std::to_string(lines));
    }
    // The window's cells and cursor now (`escapes`: with the colours).
    TerminalScreen screen(bool escapes = true) {
        TerminalScreen s{parse_capture(capture(escapes))};
        std::tie(s.cursor_row, s.cursor_col) = cursor();
        return s;
    }
    // The terminal's cursor (row, column).
    std::pair<int, int> cursor() {
        std::istringstream in(shell_output(tmux() + " display-message -p -t z '#{cursor_y} #{cursor_x}'"));
        int row = -1, col = -1;
        in >> row >> col;
        return {row, col};
    }
    // send-keys arguments: key names ("Enter", "C-w", "Up") or -l 'text'.
    void send(const std::string& keys) { shell_output(tmux() + " send-keys -t z " + keys); }
    // Literal text (UTF-8; no single quotes).
    void type(const std::string& text) { send("-l '" + text + "'"); }

    // Polls `ready` until it answers true; false after `tries` polls.
    static bool wait_until(const std::function<bool()>& ready, int tries = 100) {
        for (int i = 0; i < tries; ++i) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Polls until the window shows `text` somewhere.
    bool wait_for_text(const std::string& text, int tries = 100) {
        return wait_until([&] { return capture(false).find(text) != std::string::npos; }, tries);
    }

private:
    std::string tmux() const { return "tmux -L " + sock_; }
    std::string sock_;
    static inline int count_ = 0;
};

}  // namespace zam
