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

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/platform/video_glyphs.hpp"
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
struct Batch {
    const char* tmux;
    std::vector<uint16_t> keys;
};
const std::vector<Batch>& batches() {
    static const std::vector<Batch> b = {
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

struct Cell {
    char32_t ch = U' ';
    int fg = -1;
    int bg = -1;
    bool operator==(const Cell&) const = default;
};
using Screen = std::vector<std::array<Cell, 80>>;

struct Snapshot {
    Screen cells;
    int cursor_row = 0, cursor_col = 0;
};

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

Snapshot buffer_snapshot() {
    Snapshot s;
    s.cells.resize(25);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            uint8_t at = cell_attr(r, c);
            s.cells[r][c] = Cell{glyph_of(cell_char(r, c)), kAnsi[at & 7] + ((at & 8) ? 8 : 0),
                                 kAnsi[(at >> 4) & 7]};
        }
    BiosCursor cur = bios_cursor_position();
    s.cursor_row = cur.row;
    s.cursor_col = cur.col;
    return s;
}

// capture-pane -e output as cells (SGR colours; bold lifts 0-7 to 8-15).
Screen parse_capture(const std::string& s) {
    Screen rows(25);
    int r = 0, c = 0, fg = -1, bg = -1;
    bool bold = false;
    for (size_t i = 0; i < s.size() && r < 25;) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == '\n') {
            ++r;
            c = 0;
            ++i;
            continue;
        }
        if (b == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
            size_t j = i + 2;
            std::vector<int> ps{0};
            while (j < s.size() && (isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) {
                if (s[j] == ';') ps.push_back(0);
                else ps.back() = ps.back() * 10 + (s[j] - '0');
                ++j;
            }
            if (j < s.size() && s[j] == 'm') {
                for (size_t k = 0; k < ps.size(); ++k) {
                    int p = ps[k];
                    if (p == 0) { fg = bg = -1; bold = false; }
                    else if (p == 1) bold = true;
                    else if (p == 22) bold = false;
                    else if (p >= 30 && p <= 37) fg = p - 30;
                    else if (p == 39) fg = -1;
                    else if (p >= 40 && p <= 47) bg = p - 40;
                    else if (p == 49) bg = -1;
                    else if (p >= 90 && p <= 97) fg = p - 90 + 8;
                    else if (p >= 100 && p <= 107) bg = p - 100 + 8;
                    else if ((p == 38 || p == 48) && k + 2 < ps.size() && ps[k + 1] == 5) {
                        (p == 38 ? fg : bg) = ps[k + 2];
                        k += 2;
                    }
                }
            }
            i = j + 1;
            continue;
        }
        char32_t cp = b;
        int len = 1;
        if (b >= 0xF0) { cp = b & 0x07; len = 4; }
        else if (b >= 0xE0) { cp = b & 0x0F; len = 3; }
        else if (b >= 0xC0) { cp = b & 0x1F; len = 2; }
        for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        i += len;
        if (c < 80) rows[r][c++] = Cell{cp, fg >= 0 && bold && fg < 8 ? fg + 8 : fg, bg};
    }
    return rows;
}

std::string row_text(const Screen& s, int r) {
    std::string out;
    for (const Cell& c : s[r]) append_utf8(out, c.ch);
    return out;
}

int mismatches(const Screen& a, const Screen& b, std::string* first) {
    int n = 0;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            if (!(a[r][c] == b[r][c])) {
                if (n++ == 0 && first != nullptr) {
                    std::ostringstream o;
                    o << "cell " << r << "," << c << ": terminal U+" << std::hex << int(a[r][c].ch)
                      << std::dec << " fg " << a[r][c].fg << " bg " << a[r][c].bg << ", headless U+"
                      << std::hex << int(b[r][c].ch) << std::dec << " fg " << b[r][c].fg << " bg "
                      << b[r][c].bg << "\nterminal row: " << row_text(a, r)
                      << "\nheadless row: " << row_text(b, r);
                    *first = o.str();
                }
            }
    return n;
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

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// CPU seconds (user + system) the process has used.
double cpu_seconds(int pid) {
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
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

class TmuxWindow {
public:
    explicit TmuxWindow(const std::string& out)
        : sock_("zaminp" + std::to_string(getpid())) {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        self[n > 0 ? n : 0] = '\0';
        std::string inner = "env LANG=C.UTF-8 TERM=tmux-256color ZAM_INPUT_DEMO=" + out + " " + self +
                            " --gtest_filter=InputTerminalHelper.Run; echo helper-ended; sleep 30";
        run(tmux() + " -u -f /dev/null new-session -d -s z -x 80 -y 25 '" + inner + "'");
    }
    ~TmuxWindow() { run(tmux() + " kill-server 2>/dev/null"); }
    std::string capture(bool escapes) {
        return run(tmux() + " capture-pane -t z -p" + (escapes ? " -e -N" : ""));
    }
    void cursor(int& row, int& col) {
        std::string s = run(tmux() + " display-message -p -t z '#{cursor_y} #{cursor_x}'");
        std::istringstream in(s);
        in >> row >> col;
    }
    void send(const std::string& keys) { run(tmux() + " send-keys -t z " + keys); }
    bool wait_for_text(const std::string& text) {
        for (int i = 0; i < 100; ++i) {
            if (capture(false).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Polls until the window shows `want` with its cursor; false after 5 s.
    bool wait_for(const Snapshot& want, std::string& why) {
        for (int i = 0; i < 100; ++i) {
            Screen shown = parse_capture(capture(true));
            int r = -1, c = -1;
            cursor(r, c);
            int bad = mismatches(shown, want.cells, &why);
            if (bad == 0 && r == want.cursor_row && c == want.cursor_col) return true;
            if (bad == 0) {
                std::ostringstream o;
                o << "cursor at " << r << "," << c << ", headless " << want.cursor_row << ","
                  << want.cursor_col;
                why = o.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    std::string tmux() { return "tmux -L " + sock_; }
    std::string sock_;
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
    std::vector<Snapshot> expected;
    DemoResult headless;
    {
        RuntimeSettings saved = settings;
        HeadlessScope scope;
        ProcessEndCapture end;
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
                int pid = std::atoi(read_text(out + ".pid").c_str());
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
    EXPECT_EQ(read_text(out), terminal_expected.text());
    std::remove((out + ".pid").c_str());
    std::remove(out.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace zam
