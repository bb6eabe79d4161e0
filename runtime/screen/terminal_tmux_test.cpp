// The terminal display in a real terminal: this test binary runs itself as
// the helper inside an 80 x 25 tmux window (ZAM_TMUX_HELPER names the
// scenario), and the test reads the window back with capture-pane -e and
// compares every cell - glyph, foreground, background - with what the
// same drawing leaves in the video buffer.  Skipped without tmux.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/testing/tmux_session.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/platform/video_glyphs.hpp"
#include "runtime/screen/box.hpp"
#include "runtime/screen/colour.hpp"
#include "runtime/screen/display_list.hpp"
#include "runtime/screen/frame.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/screen_clear.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/values/cp437.hpp"

namespace zam {
namespace {

// The drawing both sides make.
void draw_scene() {
    set_color("W/B", "N/W");
    clear_screen();
    draw_box(2, 4, 11, 40, "┌─┐│┘─└│"_cp437, "░"_cp437, 0x1F, 0x17, 6);
    frame_region(13, 2, 17, 30, 0, 1);
    set_cursor_position(14, 4);
    console_put_string("Größe: 5 µ ß ½ "_cp437);
    console_put_string("\x1b\x18\x1a\x19");  // the arrow glyphs of control codes
    set_color("GR+/R");
    set_cursor_position(19, 0);
    console_put_string("Warnung");
    set_color("W/B", "N/W");
    // A status line: enhanced text on row 24 with a vertical bar run.
    static const uint8_t status[] = {0x02, 0x00, 0x0F, 0x05, 0x70, ' ', 'Z', 'A', 'M', ' ', 0x03, 0x04,
                                     0x00, 0xC4, 0x01, 0x07, 0x02, 0xAC, 0x0D, 0x04, 0x03, 0x00, 0xB3,
                                     0xA0, 0x00, 0x00};
    draw_display_list(status);
    set_cursor_position(20, 10);
}

// The helper's window: this binary again, running the scenario.
class TmuxWindow : public TmuxSession {
public:
    explicit TmuxWindow(const std::string& scenario, const std::string& env = "")
        : TmuxSession("zamscr", {.command = env + " ZAM_TMUX_HELPER=" + scenario + " " +
                                            self_test_command("TmuxHelper.Run")}) {}
    bool wait_for(const std::string& text) { return wait_for_text(text); }
};

TEST(TmuxHelper, Run) {
    const char* scenario = std::getenv("ZAM_TMUX_HELPER");
    if (scenario == nullptr) GTEST_SKIP() << "runs only inside the terminal test";
    console_init();
    if (std::string(scenario) == "busy") {
        // A message stored straight into the buffer, then a long operation
        // that never flushes (as an index build would run).
        clear_screen();
        const char* msg = "Erzeuge --<NAME.ZIX>--";
        for (int i = 0; msg[i]; ++i) set_cell(22, static_cast<uint16_t>(i), static_cast<uint8_t>(msg[i]), 0x07);
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        volatile unsigned spin = 0;
        while (std::chrono::steady_clock::now() < until) spin = spin + 1;
        set_cell(23, 0, 'f', 0x07);
        set_cell(23, 1, 'e', 0x07);
        set_cell(23, 2, 'r', 0x07);
        set_cell(23, 3, 't', 0x07);
        set_cell(23, 4, 'i', 0x07);
        set_cell(23, 5, 'g', 0x07);
        wait_key();
        program_exit(0);
    }
    draw_scene();
    if (std::string(scenario) == "error") runtime_error(311);
    wait_key();
    program_exit(0);
}

TEST(TerminalTmux, BoxFrameAndStatusLineLookAsTheBufferSays) {
    if (!have_tmux()) GTEST_SKIP() << "tmux missing (scripts/deps.sh installs it)";
    TmuxWindow w("draw");
    ASSERT_TRUE(w.wait_for(" ZAM ")) << w.capture(false);
    std::string captured = w.capture(true);
    for (int i = 0; i < 20; ++i) {  // until the terminal has taken all output
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string again = w.capture(true);
        if (again == captured) break;
        captured = again;
    }
    auto shown = parse_capture(captured);
    {
        HeadlessScope scope;
        console_init();
        draw_scene();
        TerminalRows want = buffer_cells();
        int mismatches = 0;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                const TerminalCell &s = shown[r][c], &b = want[r][c];
                if (!same_look(s, b)) {
                    if (++mismatches <= 5)
                        ADD_FAILURE() << "cell " << r << "," << c << ": shown U+" << std::hex << int(s.ch)
                                      << " fg " << std::dec << s.fg << " bg " << s.bg << ", buffer U+"
                                      << std::hex << int(b.ch) << " fg " << std::dec << b.fg << " bg " << b.bg;
                }
            }
        EXPECT_EQ(mismatches, 0);
    }
    w.send("x");
    ASSERT_TRUE(w.wait_for("helper-ended"));
    // The last screen stays readable on the normal screen.
    std::string after = w.capture(false);
    EXPECT_NE(after.find("Größe: 5 µ ß ½ ←↑→↓"), std::string::npos) << after;
    EXPECT_NE(after.find("Warnung"), std::string::npos);
}

TEST(TerminalTmux, NoColorShowsTheScreenInMonochrome) {
    if (!have_tmux()) GTEST_SKIP() << "tmux missing (scripts/deps.sh installs it)";
    TmuxWindow w("draw", "NO_COLOR=1");
    ASSERT_TRUE(w.wait_for(" ZAM ")) << w.capture(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    auto shown = parse_capture(w.capture(true));
    HeadlessScope scope(false);
    console_init();
    draw_scene();
    int mismatches = 0;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            uint8_t at = cell_attr(r, c);
            const TerminalCell& s = shown[r][c];
            bool want_reverse = (at & 0x70) != 0;
            if (s.fg > 7 || (s.fg >= 0 && s.fg != 7) || s.bg > 0 || s.reverse != want_reverse ||
                s.ch != glyph_of(cell_char(r, c))) {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "cell " << r << "," << c << " fg " << s.fg << " bg " << s.bg
                                  << " reverse " << s.reverse;
            }
        }
    EXPECT_EQ(mismatches, 0);
    w.send("x");
    EXPECT_TRUE(w.wait_for("helper-ended"));
}

TEST(TerminalTmux, MessageIsVisibleDuringALongOperation) {
    if (!have_tmux()) GTEST_SKIP() << "tmux missing (scripts/deps.sh installs it)";
    TmuxWindow w("busy");
    ASSERT_TRUE(w.wait_for("Erzeuge --<NAME.ZIX>--")) << w.capture(false);
    EXPECT_EQ(w.capture(false).find("fertig"), std::string::npos) << "seen only after the operation";
    ASSERT_TRUE(w.wait_for("fertig"));
    w.send("x");
    EXPECT_TRUE(w.wait_for("helper-ended"));
}

TEST(TerminalTmux, RuntimeErrorReportFollowsTheLastScreen) {
    if (!have_tmux()) GTEST_SKIP() << "tmux missing (scripts/deps.sh installs it)";
    TmuxWindow w("error");
    ASSERT_TRUE(w.wait_for("helper-ended")) << w.capture(false);
    std::string after = w.capture(false);
    size_t screen = after.find("Warnung");
    size_t report = after.find("ZAM Laufzeitfehler Nr.: 000311");
    ASSERT_NE(screen, std::string::npos) << after;
    ASSERT_NE(report, std::string::npos) << after;
    EXPECT_LT(screen, report);
}

}  // namespace
}  // namespace zam
