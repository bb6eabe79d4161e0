// The terminal display.
//
// States: off -> terminal_display_start -> drawing <-> too_small (resize)
// -> shutdown (or emergency from a signal) -> off.
//   drawing: `show` sends the cells that differ from `shown_` and places the
//     cursor; `valid_` false forces a full redraw (after a resize).
//   too_small: the notice is shown instead; cells are sent again in full
//     once the terminal is large enough.
#define NCURSES_WIDECHAR 1
#include "runtime/platform/terminal_display.hpp"

#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/terminal_caps.hpp"
#include "runtime/platform/terminal_final_screen.hpp"
#include "runtime/platform/terminal_input.hpp"
#include "runtime/platform/terminal_signals.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/platform/video_glyphs.hpp"

namespace zam {

namespace {

// PC colour order to curses order.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Prepared for the signal path, which may not allocate or call curses.
struct termios g_saved_modes;
bool g_have_saved_modes = false;
int g_tty_fd = STDIN_FILENO;
char g_restore_seq[512];
std::size_t g_restore_len = 0;
char g_final[kFinalScreenBytes];
FinalScreenStyle g_final_style;
volatile sig_atomic_t g_emergency_done = 0;

void write_all(const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void append_restore(const char* s) {
    if (s == nullptr) return;
    std::size_t n = std::strlen(s);
    if (g_restore_len + n < sizeof g_restore_seq) {
        std::memcpy(g_restore_seq + g_restore_len, s, n);
        g_restore_len += n;
    }
}

// Meta sends Esc: with it, xterm sends Alt-d as Esc d.  Without it xterm
// sets the 8th bit, and Alt-d would arrive as "ä" - a typed umlaut.  The
// old setting is saved and put back (terminals that do not know the mode
// ignore both).
constexpr const char* kMetaSendsEscOn = "\x1b[?1036s\x1b[?1036h";
constexpr const char* kMetaSendsEscRestore = "\x1b[?1036r";

void emergency_restore() {
    if (g_emergency_done) return;
    g_emergency_done = 1;
    write_all(g_restore_seq, g_restore_len);
    if (g_have_saved_modes) tcsetattr(g_tty_fd, TCSANOW, &g_saved_modes);
    std::size_t n = format_final_screen(video_memory(), bios_cursor_position().row, g_final_style,
                                        g_final, sizeof g_final);
    write_all(g_final, n);
}

// Make the character type UTF-8 so that wide glyphs reach the terminal.
void ensure_utf8_locale() {
    setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    if (cs != nullptr && std::strcmp(cs, "UTF-8") == 0) return;
    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) setlocale(LC_CTYPE, "en_US.UTF-8");
}

class TerminalDisplay : public VideoDisplay {
public:
    bool start();
    void show(const uint8_t* cells, uint8_t cursor_row, uint8_t cursor_col, bool cursor_hidden,
              bool block_cursor) override;
    void bell() override;
    void shutdown(const uint8_t* cells, uint8_t cursor_row, uint8_t cursor_col) override;
    bool colour() const override { return colour_; }

private:
    void draw_cell(int row, int col, uint8_t ch, uint8_t attr);
    short pair_for(short fg, short bg);
    void check_size();
    void draw_notice();
    void add_terminfo_keys();

    SCREEN* screen_ = nullptr;
    FdKeyboard keyboard_{STDIN_FILENO};
    bool colour_ = false;
    bool sixteen_ = false;
    int max_pairs_ = 0;
    short next_pair_ = 1;
    short pairs_[16][8] = {};  // -1: not allocated yet
    uint8_t shown_[kScreenBytes] = {};
    bool valid_ = false;
    bool small_ = false;
    int cursor_mode_ = -1;
};

bool TerminalDisplay::start() {
    // The terminal's modes live on standard input when it is the terminal,
    // else on standard output (keys then come from the pipe on stdin).
    g_tty_fd = isatty(STDIN_FILENO) ? STDIN_FILENO : STDOUT_FILENO;
    if (tcgetattr(g_tty_fd, &g_saved_modes) == 0) g_have_saved_modes = true;
    ensure_utf8_locale();
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) return false;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    // Our own reader decodes the keys; make sure the line is fully raw:
    // no flow control (Ctrl-S/Ctrl-Q are keys), no signals from Ctrl-C/Z,
    // CR not turned into LF, all eight bits.
    struct termios t;
    if (tcgetattr(g_tty_fd, &t) == 0) {
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
        t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
        t.c_cflag |= CS8;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(g_tty_fd, TCSANOW, &t);
        def_prog_mode();
    }
    const bool no_color = std::getenv("NO_COLOR") != nullptr && *std::getenv("NO_COLOR") != '\0';
    if (has_colors() && !no_color) {
        start_color();
        if (COLORS >= 8 && COLOR_PAIRS >= 9) {
            colour_ = true;
            sixteen_ = COLORS >= 16;
            max_pairs_ = COLOR_PAIRS;
            // Pair 0 becomes the PC's grey on black, so a terminal with 64
            // pairs (plain xterm) still holds all 8 x 8 combinations.
            for (auto& row : pairs_)
                for (short& p : row) p = -1;
            if (assume_default_colors(COLOR_WHITE, COLOR_BLACK) == OK) pairs_[COLOR_WHITE][COLOR_BLACK] = 0;
        }
    }
    g_final_style.colour = colour_;
    g_final_style.sixteen = sixteen_;
    g_final_style.terminal_lines = LINES;

    const char* smkx = terminal_string("smkx");
    std::string init = kMetaSendsEscOn;
    if (smkx != nullptr) init += smkx;
    std::fflush(stdout);
    write_all(init.data(), init.size());

    append_restore(terminal_string("rmkx"));
    append_restore(terminal_string("sgr0"));
    append_restore(terminal_string("cnorm"));
    append_restore(terminal_string("rmcup"));
    append_restore(kMetaSendsEscRestore);

    add_terminfo_keys();
    keyboard_.on_wake = [this] {
        if (take_resize_flag()) {
            std::lock_guard<std::recursive_mutex> lock(display_mutex());
            struct winsize ws;
            if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
                resizeterm(ws.ws_row, ws.ws_col);
            g_final_style.terminal_lines = LINES;
            valid_ = false;
            clearok(curscr, TRUE);
            screen_flush();
        }
    };
    keyboard_use(&keyboard_);
    install_terminal_signals(emergency_restore);
    check_size();
    return true;
}

void TerminalDisplay::add_terminfo_keys() {
    struct Cap { const char* name; uint16_t word; uint8_t mods; };
    static const Cap caps[] = {
        {"kcuu1", 0x4800, 0}, {"kcud1", 0x5000, 0}, {"kcub1", 0x4B00, 0}, {"kcuf1", 0x4D00, 0},
        {"khome", 0x4700, 0}, {"kend", 0x4F00, 0},  {"kpp", 0x4900, 0},   {"knp", 0x5100, 0},
        {"kich1", 0x5200, 0}, {"kdch1", 0x5300, 0}, {"kcbt", 0x0F00, 1},
        {"kf1", 0x3B00, 0},   {"kf2", 0x3C00, 0},   {"kf3", 0x3D00, 0},   {"kf4", 0x3E00, 0},
        {"kf5", 0x3F00, 0},   {"kf6", 0x4000, 0},   {"kf7", 0x4100, 0},   {"kf8", 0x4200, 0},
        {"kf9", 0x4300, 0},   {"kf10", 0x4400, 0},  {"kf11", 0x8500, 0},  {"kf12", 0x8600, 0},
        {"kLFT5", 0x7300, 4}, {"kRIT5", 0x7400, 4}, {"kHOM5", 0x7700, 4}, {"kEND5", 0x7500, 4},
        {"kPRV5", 0x8400, 4}, {"kNXT5", 0x7600, 4}, {"kUP5", 0x8D00, 4},  {"kDN5", 0x9100, 4},
        {"kDC5", 0x9300, 4},  {"kIC5", 0x9200, 4},
        {"kLFT3", 0x9B00, 8}, {"kRIT3", 0x9D00, 8}, {"kUP3", 0x9800, 8},  {"kDN3", 0xA000, 8},
        {"kHOM3", 0x9700, 8}, {"kEND3", 0x9F00, 8}, {"kPRV3", 0x9900, 8}, {"kNXT3", 0xA100, 8},
        {"kLFT", 0x4B00, 1},  {"kRIT", 0x4D00, 1},  {"kHOM", 0x4700, 1},  {"kEND", 0x4F00, 1},
    };
    for (const auto& c : caps) {
        const char* s = terminal_string(c.name);
        if (s != nullptr && s[0] == '\x1b') keyboard_.decoder.add_sequence(s, c.word, c.mods);
    }
    // Shifted, Ctrl and Alt function keys as xterm's terminfo numbers them.
    for (int i = 0; i < 10; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "kf%d", 13 + i);
        if (const char* s = terminal_string(name); s && s[0] == '\x1b')
            keyboard_.decoder.add_sequence(s, static_cast<uint16_t>((0x54 + i) << 8), 1);
        std::snprintf(name, sizeof name, "kf%d", 25 + i);
        if (const char* s = terminal_string(name); s && s[0] == '\x1b')
            keyboard_.decoder.add_sequence(s, static_cast<uint16_t>((0x5E + i) << 8), 4);
        std::snprintf(name, sizeof name, "kf%d", 49 + i);
        if (const char* s = terminal_string(name); s && s[0] == '\x1b')
            keyboard_.decoder.add_sequence(s, static_cast<uint16_t>((0x68 + i) << 8), 8);
    }
}

void TerminalDisplay::check_size() {
    bool small = LINES < kScreenRows || COLS < kScreenCols;
    if (small != small_) valid_ = false;
    small_ = small;
}

void TerminalDisplay::draw_notice() {
    erase();
    std::wstring lines[3] = {
        L"Das Terminal ist zu klein.",
        L"Nötig sind 80 x 25 Zeichen, es hat " + std::to_wstring(COLS) + L" x " +
            std::to_wstring(LINES) + L".",
        L"Bitte das Fenster vergrößern.",
    };
    attrset(A_NORMAL);
    for (int i = 0; i < 3 && i < LINES; ++i) mvaddnwstr(i, 0, lines[i].c_str(), COLS);
    curs_set(0);
    cursor_mode_ = 0;
    wnoutrefresh(stdscr);
    doupdate();
}

short TerminalDisplay::pair_for(short fg, short bg) {
    short& p = pairs_[fg][bg];
    if (p >= 0) return p;
    if (next_pair_ < max_pairs_) {
        init_pair(next_pair_, fg, bg);
        p = next_pair_++;
        return p;
    }
    // Out of pairs (64-pair terminals with very colourful screens): the
    // nearest pair with the same background keeps fields readable.
    for (short f = 0; f < 16; ++f)
        if (pairs_[f][bg] >= 0) return pairs_[f][bg];
    return 0;
}

void TerminalDisplay::draw_cell(int row, int col, uint8_t ch, uint8_t attr) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    attr_t a = A_NORMAL;
    short pair = 0;
    wchar_t glyph[2] = {static_cast<wchar_t>(glyph_of(ch)), 0};
    if (colour_) {
        short cfg = kCursesColour[fg & 7];
        if (fg & 8) {
            if (sixteen_) cfg = static_cast<short>(cfg + 8);
            else a |= A_BOLD;
        }
        pair = pair_for(cfg, kCursesColour[bg]);
    } else {
        if (bg != 0) a |= A_REVERSE;
        if (fg & 8) a |= A_BOLD;
        if ((attr & 0x77) == 0x01) a |= A_UNDERLINE;
        if ((fg & 7) == bg) glyph[0] = L' ';  // invisible (SET COLOR TO X)
    }
    if (attr & 0x80) a |= A_BLINK;
    cchar_t cc;
    setcchar(&cc, glyph, a, pair, nullptr);
    mvadd_wch(row, col, &cc);
}

void TerminalDisplay::show(const uint8_t* cells, uint8_t cursor_row, uint8_t cursor_col,
                           bool cursor_hidden, bool block_cursor) {
    check_size();
    if (small_) {
        if (!valid_) {
            draw_notice();
            valid_ = true;
        }
        return;
    }
    bool changed = false;
    if (!valid_) {
        erase();
        changed = true;
    }
    for (int i = 0; i < kScreenRows * kScreenCols; ++i) {
        uint8_t ch = cells[i * 2], at = cells[i * 2 + 1];
        if (valid_ && shown_[i * 2] == ch && shown_[i * 2 + 1] == at) continue;
        draw_cell(i / kScreenCols, i % kScreenCols, ch, at);
        shown_[i * 2] = ch;
        shown_[i * 2 + 1] = at;
        changed = true;
    }
    valid_ = true;
    int mode = cursor_hidden ? 0 : (block_cursor ? 2 : 1);
    if (mode != cursor_mode_) {
        curs_set(mode);
        cursor_mode_ = mode;
        changed = true;
    }
    int r = cursor_row < kScreenRows ? cursor_row : kScreenRows - 1;
    int c = cursor_col < kScreenCols ? cursor_col : kScreenCols - 1;
    int cy, cx;
    getyx(stdscr, cy, cx);
    if (changed || cy != r || cx != c) {
        move(r, c);
        wnoutrefresh(stdscr);
        doupdate();
    }
}

void TerminalDisplay::bell() { beep(); }

void TerminalDisplay::shutdown(const uint8_t* cells, uint8_t cursor_row, uint8_t) {
    if (g_emergency_done) return;
    g_emergency_done = 1;
    endwin();
    std::fflush(stdout);
    std::string tail;
    if (const char* rmkx = terminal_string("rmkx")) tail += rmkx;
    tail += kMetaSendsEscRestore;
    write_all(tail.data(), tail.size());
    if (g_have_saved_modes) tcsetattr(g_tty_fd, TCSANOW, &g_saved_modes);
    std::size_t n = format_final_screen(cells, cursor_row, g_final_style, g_final, sizeof g_final);
    write_all(g_final, n);
    keyboard_use(nullptr);
}

// Headless keyboard: standard input; raw while it is a terminal.
struct termios g_stdin_modes;
bool g_stdin_raw = false;

void restore_stdin_modes() {
    if (g_stdin_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_stdin_modes);
}

}  // namespace

VideoDisplay* terminal_display_start() {
    static TerminalDisplay display;
    static bool started = false;
    if (!started) {
        if (!display.start()) return nullptr;
        started = true;
    }
    return &display;
}

void headless_keyboard_start() {
    static FdKeyboard keyboard{STDIN_FILENO};
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_stdin_modes) == 0) {
        struct termios t = g_stdin_modes;
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
        t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) {
            g_stdin_raw = true;
            std::atexit(restore_stdin_modes);
        }
    }
    install_terminal_signals(restore_stdin_modes);
    keyboard_use(&keyboard);
}

}  // namespace zam
