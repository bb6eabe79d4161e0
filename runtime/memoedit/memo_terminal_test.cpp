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

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/memoedit/memo_editor.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/testing/scratch_dir.hpp"
#include "runtime/platform/testing/tmux_session.hpp"
#include "runtime/platform/video_bios.hpp"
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

const std::vector<KeyBatch>& batches() {
    static const std::vector<KeyBatch> b = {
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

class TmuxWindow : public TmuxSession {
public:
    TmuxWindow(const std::string& out, const std::string& dir)
        : TmuxSession("zammemo", {.command = "ZAM_MEMOEDIT_DEMO=" + out + " " + self_test_command("MemoTerminalHelper.Run"),
                                  .dir = dir}) {}
    // Compares the characters and the cursor only (colours: see the screen tests).
    bool wait_for(const TerminalScreen& want, std::string& why) {
        return wait_until([&] {
            TerminalScreen shown = screen(false);
            int r = shown.cursor_row, c = shown.cursor_col;
            int bad_row = -1;
            for (int k = 0; k < 25 && bad_row < 0; ++k)
                if (row_glyphs(shown.cells, k) != row_glyphs(want.cells, k)) bad_row = k;
            if (bad_row < 0 && r == want.cursor_row && c == want.cursor_col) return true;
            std::ostringstream o;
            if (bad_row >= 0) o << "row " << bad_row << " differs";
            else o << "cursor at " << r << "," << c << ", headless " << want.cursor_row << "," << want.cursor_col;
            why = o.str();
            return false;
        });
    }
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
    if (!have_tmux()) GTEST_SKIP() << "tmux missing";

    char dir[] = "/tmp/zam-memoedit-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string previous = std::filesystem::current_path().string();
    std::filesystem::create_directory(std::string(dir) + "/headless");
    std::filesystem::create_directory(std::string(dir) + "/terminal");

    std::vector<TerminalScreen> expected;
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
        KeyWaitSteps steps;
        add_recording_steps(steps, batches(), expected);
        steps.install();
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
    EXPECT_EQ(read_host_file(out), headless);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zam
