// The full-screen editor in a real terminal behaves as in the headless
// display: the same session (typing with umlauts, a split, moving, F1, ^W)
// runs headless, recording the screen at every key wait, and as this test
// binary's own helper inside an 80 x 25 tmux window (ZAM_MEMOEDIT_DEMO set),
// where the keys arrive through send-keys.  At each wait the window's
// characters and cursor must match the headless screen, and the saved memo
// must be the same.  Skipped without tmux.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/memoedit/memo_editor.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/platform/video_glyphs.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/stuff_buffer.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_def.hpp"
#include "runtime/table/table_open.hpp"

namespace zam {
namespace {

// The session: a new table in the current directory, the full-screen
// editor on its memo, then the memo as read back line by line.
std::string demo() {
    CharField<10> name{"name"};
    MemoField note{"note"};
    TableDef notes{"NOTES.DBF", {&name, &note}};
    install_memo_hooks();
    create_table(notes, "NOTES");
    use_table(notes);
    append_blank(notes);
    fetch_fields({&note});
    memo_edit_field(note);
    go_record(notes, 1);
    fetch_fields({&note});
    std::string text = std::to_string(note.value.block) + ":";
    memo_open(note, kMemoRead);
    char line[256];
    while (!memo_at_end(note)) {
        memo_read_line(note, line);
        text += std::string(line) + "|";
    }
    memo_close(note);
    close_table(notes);
    return text;
}

struct Batch {
    const char* tmux;
    std::vector<uint16_t> keys;
};
const std::vector<Batch>& batches() {
    static const std::vector<Batch> b = {
        {"-l 'Grüße aus'", {'G', 'r', 0x81, 0xE1, 'e', ' ', 'a', 'u', 's'}},
        {"Enter", {key::enter}},
        {"-l 'Köln'", {'K', 0x94, 'l', 'n'}},
        {"Up", {key::up}},
        {"End", {key::end}},
        {"F1", {key::f1}},
        {"C-w", {key::ctrl_w}},
        {"Enter", {key::enter}},  // the helper's last wait, after the editor
    };
    return b;
}

struct Snapshot {
    std::vector<std::u32string> rows;
    int cursor_row = 0, cursor_col = 0;
};

Snapshot buffer_snapshot() {
    Snapshot s;
    for (int r = 0; r < 25; ++r) {
        std::u32string row;
        for (int c = 0; c < 80; ++c) row += glyph_of(cell_char(r, c));
        s.rows.push_back(row);
    }
    BiosCursor cur = bios_cursor_position();
    s.cursor_row = cur.row;
    s.cursor_col = cur.col;
    return s;
}

// capture-pane -p output (no escapes) as 25 rows of 80 code points.
std::vector<std::u32string> parse_capture(const std::string& s) {
    std::vector<std::u32string> rows(25, std::u32string(80, U' '));
    int r = 0, c = 0;
    for (size_t i = 0; i < s.size() && r < 25;) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == '\n') {
            ++r;
            c = 0;
            ++i;
            continue;
        }
        char32_t cp = b;
        int len = 1;
        if (b >= 0xF0) { cp = b & 0x07; len = 4; }
        else if (b >= 0xE0) { cp = b & 0x0F; len = 3; }
        else if (b >= 0xC0) { cp = b & 0x1F; len = 2; }
        for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        i += len;
        if (c < 80) rows[r][c++] = cp;
    }
    return rows;
}

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TmuxWindow {
public:
    TmuxWindow(const std::string& out, const std::string& dir) : sock_("zammemo" + std::to_string(getpid())) {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        self[n > 0 ? n : 0] = '\0';
        std::string inner = "cd " + dir + " && env LANG=C.UTF-8 TERM=tmux-256color ZAM_MEMOEDIT_DEMO=" + out +
                            " " + self + " --gtest_filter=MemoTerminalHelper.Run; echo helper-ended; sleep 30";
        run(tmux() + " -u -f /dev/null new-session -d -s z -x 80 -y 25 '" + inner + "'");
    }
    ~TmuxWindow() { run(tmux() + " kill-server 2>/dev/null"); }
    std::string capture() { return run(tmux() + " capture-pane -t z -p"); }
    void send(const std::string& keys) { run(tmux() + " send-keys -t z " + keys); }
    bool wait_for_text(const std::string& text) {
        for (int i = 0; i < 100; ++i) {
            if (capture().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool wait_for(const Snapshot& want, std::string& why) {
        for (int i = 0; i < 100; ++i) {
            std::vector<std::u32string> shown = parse_capture(capture());
            int r = -1, c = -1;
            std::istringstream in(run(tmux() + " display-message -p -t z '#{cursor_y} #{cursor_x}'"));
            in >> r >> c;
            int bad_row = -1;
            for (int k = 0; k < 25 && bad_row < 0; ++k)
                if (shown[k] != want.rows[k]) bad_row = k;
            if (bad_row < 0 && r == want.cursor_row && c == want.cursor_col) return true;
            std::ostringstream o;
            if (bad_row >= 0) o << "row " << bad_row << " differs";
            else o << "cursor at " << r << "," << c << ", headless " << want.cursor_row << "," << want.cursor_col;
            why = o.str();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    std::string tmux() { return "tmux -L " + sock_; }
    std::string sock_;
};

// The helper: runs inside tmux with the terminal display.
TEST(MemoTerminalHelper, Run) {
    const char* out = std::getenv("ZAM_MEMOEDIT_DEMO");
    if (out == nullptr) GTEST_SKIP() << "runs only inside the terminal test";
    console_init();
    keyboard_stuffing_init();
    close_at_exit_init();
    std::string result = demo();
    {
        std::ofstream res(out);
        res << result;
    }
    wait_key();
    program_exit(0);
}

TEST(MemoTerminal, FullScreenEditorMatchesTheHeadlessRun) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux missing";

    char dir[] = "/tmp/zam-memoedit-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string previous = std::filesystem::current_path().string();
    std::filesystem::create_directory(std::string(dir) + "/headless");
    std::filesystem::create_directory(std::string(dir) + "/terminal");

    std::vector<Snapshot> expected;
    std::string headless;
    {
        RuntimeSettings saved = settings;
        std::filesystem::current_path(std::string(dir) + "/headless");
        HeadlessScope scope;
        ProcessEndCapture end;
        reset_close_registry();
        close_at_exit_init();
        keyboard_stuffing_init();
        stuff_clear();
        bios_keyboard_flags = 0;
        set_cursor_position(0, 0);
        std::size_t next = 0;
        headless_on_exhausted([&] {
            if (next < batches().size()) {
                expected.push_back(buffer_snapshot());
                for (uint16_t k : batches()[next].keys) headless_push_key(k);
                ++next;
            } else {
                keyboard_request_quit();
            }
        });
        bool ended = end.run([&] {
            headless = demo();
            wait_key();
        });
        EXPECT_FALSE(ended) << "headless run ended early, error " << end.error();
        headless_on_exhausted(nullptr);
        reset_close_registry();
        settings = saved;
        std::filesystem::current_path(previous);
    }
    ASSERT_EQ(expected.size(), batches().size());
    EXPECT_EQ(headless, "1:Gr\x81\xE1" "e aus|K\x94ln|");

    const std::string out = std::string(dir) + "/result";
    {
        TmuxWindow w(out, std::string(dir) + "/terminal");
        for (std::size_t i = 0; i < batches().size(); ++i) {
            std::string why;
            ASSERT_TRUE(w.wait_for(expected[i], why)) << "wait " << i << ": " << why << "\n" << w.capture();
            w.send(batches()[i].tmux);
        }
        ASSERT_TRUE(w.wait_for_text("helper-ended")) << w.capture();
    }
    EXPECT_EQ(read_text(out), headless);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zam
