#pragma once
// Test support (header-only): screens as a terminal shows them, cell by
// cell, so a real terminal's window can be compared with the video buffer.
//
//   TerminalRows shown = parse_capture(tmux.capture(true));   // 25 x 80
//   TerminalRows want = buffer_cells();                        // the buffer
//   TerminalScreen at_wait = buffer_screen();                  // with the cursor
//   shown[r][c].ch == want[r][c].ch && shown[r][c].fg == want[r][c].fg ...
//
// Colours are curses/ANSI numbers (0 black, 1 red, 2 green, 3 yellow,
// 4 blue ...; 8-15 the bright ones; -1 the terminal's default).
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/platform/video_glyphs.hpp"
#include "runtime/values/cp437.hpp"

namespace zam {

struct TerminalCell {
    char32_t ch = U' ';
    int fg = -1;
    int bg = -1;
    bool reverse = false;  // SGR 7, as a monochrome screen shows a bright background
};
using TerminalRows = std::vector<std::array<TerminalCell, kScreenCols>>;

// The code point at s[i] (UTF-8; a byte that starts no well-formed
// character stands for itself); i moves past it.
inline char32_t next_code_point(const std::string& s, std::size_t& i) {
    char32_t cp = 0;
    if (!cp437_detail::next_utf8(s.data(), s.size(), i, cp)) cp = static_cast<unsigned char>(s[i++]);
    return cp;
}
inline std::u32string decode_utf8(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) out += next_code_point(s, i);
    return out;
}

// Output of `tmux capture-pane -p` (with or without -e) as 25 rows of 80
// cells; what the capture leaves out stays blank.  SGR colours are followed
// (30-37, 90-97, 40-47, 100-107, 38;5;n, 48;5;n); bold lifts 0-7 to 8-15,
// as a terminal with 8 colours shows bright foregrounds.
inline TerminalRows parse_capture(const std::string& s) {
    TerminalRows rows(kScreenRows);
    int r = 0, c = 0, fg = -1, bg = -1;
    bool bold = false, reverse = false;
    for (std::size_t i = 0; i < s.size() && r < kScreenRows;) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == '\n') {
            ++r;
            c = 0;
            ++i;
            continue;
        }
        if (b == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
            std::size_t j = i + 2;
            std::vector<int> ps{0};
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) {
                if (s[j] == ';') ps.push_back(0);
                else ps.back() = ps.back() * 10 + (s[j] - '0');
                ++j;
            }
            if (j < s.size() && s[j] == 'm') {
                for (std::size_t k = 0; k < ps.size(); ++k) {
                    int p = ps[k];
                    if (p == 0) { fg = bg = -1; bold = false; reverse = false; }
                    else if (p == 7) reverse = true;
                    else if (p == 27) reverse = false;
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
        char32_t cp = next_code_point(s, i);
        if (c < kScreenCols) rows[r][c++] = TerminalCell{cp, fg >= 0 && bold && fg < 8 ? fg + 8 : fg, bg, reverse};
    }
    return rows;
}

// Curses colour of a PC colour 0-7 (PC order blue, green, cyan, red ...).
inline constexpr int kCursesOfPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The visible video buffer as a colour terminal shows it.
inline TerminalRows buffer_cells() {
    TerminalRows rows(kScreenRows);
    for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenCols; ++c) {
            std::uint8_t at = cell_attr(static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(c));
            rows[r][c] = TerminalCell{glyph_of(cell_char(static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(c))),
                                      kCursesOfPcColour[at & 7] + ((at & 8) ? 8 : 0),
                                      kCursesOfPcColour[(at >> 4) & 7]};
        }
    return rows;
}

// A whole screen with the cursor, as recorded at a key wait.
struct TerminalScreen {
    TerminalRows cells;
    int cursor_row = 0, cursor_col = 0;
};
// The video buffer and the BIOS cursor now.
inline TerminalScreen buffer_screen() {
    BiosCursor cur = bios_cursor_position();
    return TerminalScreen{buffer_cells(), cur.row, cur.col};
}

// Glyph and colours alike (reverse is left out: a colour screen shows
// its colours, not SGR 7).
inline bool same_look(const TerminalCell& a, const TerminalCell& b) {
    return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg;
}

// The characters of one row.
inline std::u32string row_glyphs(const TerminalRows& rows, int r) {
    std::u32string out;
    for (const TerminalCell& c : rows[r]) out += c.ch;
    return out;
}
// One row as UTF-8.
inline std::string row_utf8(const TerminalRows& rows, int r) {
    std::string out;
    for (const TerminalCell& c : rows[r]) append_utf8(out, c.ch);
    return out;
}

}  // namespace zam
