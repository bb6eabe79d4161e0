#include "runtime/platform/terminal_final_screen.hpp"

#include "runtime/platform/video_glyphs.hpp"

namespace zam {

namespace {
// PC colour order (blue = 1, red = 4) to ANSI/curses order (red = 1, blue = 4).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Out {
    char* p;
    std::size_t cap;
    std::size_t n = 0;
    void put(char c) {
        if (n < cap) p[n++] = c;
    }
    void put(const char* s) {
        while (*s) put(*s++);
    }
    void num(int v) {
        char d[12];
        int k = 0;
        do {
            d[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v > 0);
        while (k > 0) put(d[--k]);
    }
    void utf8(char32_t cp) {
        if (cp < 0x80) {
            put(static_cast<char>(cp));
        } else if (cp < 0x800) {
            put(static_cast<char>(0xC0 | (cp >> 6)));
            put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            put(static_cast<char>(0xE0 | (cp >> 12)));
            put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            put(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
};

bool blank_char(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

// A cell matters when it shows a character or a background.
bool visible(const uint8_t* cell, const FinalScreenStyle& st) {
    uint8_t attr = cell[1];
    if ((attr & 0x70) != 0) return true;
    return !blank_char(cell[0]) && (attr & 0x7F) != 0;
}

void sgr(Out& o, uint8_t attr, const FinalScreenStyle& st) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    o.put("\x1b[0");
    if (st.colour) {
        if ((fg & 8) && st.sixteen) {
            o.put(";9");
            o.num(kAnsi[fg & 7]);
        } else {
            o.put(";3");
            o.num(kAnsi[fg & 7]);
            if (fg & 8) o.put(";1");
        }
        o.put(";4");
        o.num(kAnsi[bg]);
    } else {
        if (bg != 0) o.put(";7");
        if (fg & 8) o.put(";1");
        if ((attr & 0x77) == 0x01) o.put(";4");
    }
    if (attr & 0x80) o.put(";5");
    o.put('m');
}
}  // namespace

std::size_t format_final_screen(const uint8_t* cells, uint8_t cursor_row,
                                const FinalScreenStyle& st, char* out, std::size_t cap) {
    int last_row = -1;
    int last_col[25];
    for (int r = 0; r < 25; ++r) {
        last_col[r] = -1;
        for (int c = 0; c < 80; ++c)
            if (visible(cells + r * 160 + c * 2, st)) last_col[r] = c;
        if (last_col[r] >= 0) last_row = r;
    }
    if (last_row < 0) return 0;
    if (cursor_row < 25 && cursor_row > last_row) last_row = cursor_row;
    Out o{out, cap};
    o.put("\x1b[0m\x1b[");
    o.num(st.terminal_lines > 0 ? st.terminal_lines : 25);
    o.put(";1H");
    for (int i = 0; i < st.terminal_lines; ++i) o.put('\n');
    o.put("\x1b[H");
    for (int r = 0; r <= last_row; ++r) {
        int prev = -1;
        for (int c = 0; c <= last_col[r]; ++c) {
            const uint8_t* cell = cells + r * 160 + c * 2;
            uint8_t attr = cell[1];
            if (attr != prev) {
                sgr(o, attr, st);
                prev = attr;
            }
            bool hidden = st.colour ? false : ((attr & 0x07) == ((attr >> 4) & 0x07));
            o.utf8(hidden ? U' ' : glyph_of(cell[0]));
        }
        o.put("\x1b[0m\r\n");
    }
    return o.n;
}

}  // namespace zam
