// What the editor shows: header, help panel, text rows, messages, notes and
// prompts.  Cells are written straight into the video buffer.
#include <cstdio>
#include <cstring>

#include "runtime/core/settings.hpp"
#include "runtime/memoedit/memo_editor_state.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/display_list.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/line_input.hpp"
#include "runtime/screen/screen_clear.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::memoedit {

namespace {

void put_text(int row, int col, const char* text, int max, std::uint8_t attr) {
    for (int i = 0; text[i] != 0 && i < max; ++i)
        set_cell(static_cast<uint16_t>(row), static_cast<uint16_t>(col + i),
                 static_cast<std::uint8_t>(text[i]), attr);
}

void blank(int row, int col, int count, std::uint8_t attr) {
    for (int i = 0; i < count; ++i)
        set_cell(static_cast<uint16_t>(row), static_cast<uint16_t>(col + i), ' ', attr);
}

// The help panel's display list, built once.
class PanelList {
public:
    PanelList() {
        select_standard();
        move(1, 0);
        put(0xC9);
        run(72, 0xCD);
        put(0xBB);
        move(7, 0);
        put(0xC8);
        run(72, 0xCD);
        put(0xBC);
        for (int col : {0, 19, 37, 52, 73}) {
            move(2, col);
            column(5, 0xBA);
        }
        for (int col : {19, 37, 52}) {
            move(1, col);
            put(0xCB);
            move(7, col);
            put(0xCA);
        }
        text(2, 2, "Cursor   <-- -->");
        text(3, 3, "Zeichen:  \x1B  \x1A");
        text(4, 3, "Wort:  Home End");
        text(5, 3, "Zeile:   ^\x1B ^\x1A");
        text(2, 29, "Auf  Ab");
        text(3, 21, "Zeile:   \x18 \x19");
        text(4, 21, "Seite:  PgUp/Dn");
        text(5, 21, "Suchen: ^KF");
        text(6, 21, "Weiter: ^KL");
        text(2, 42, "Löschen"_cp437);
        text(3, 39, "Zeichen: Del");
        text(4, 39, "Wort:    ^T");
        text(5, 39, "Zeile:   ^Y");
        text(2, 54, "Einfüge-Modus: Ins"_cp437);
        text(3, 54, "Zl. einfügen: ^N"_cp437);
        text(4, 54, "Sich.:^W Abbr.:Esc");
        text(5, 54, "Datei lesen:  ^KR");
        text(6, 54, "Dat. schreib. ^KW");
        bytes_[n_++] = 0x00;
    }
    const std::uint8_t* list() const { return bytes_; }

private:
    void select_standard() {
        bytes_[n_++] = 0x01;
        bytes_[n_++] = 0x07;
    }
    void word(unsigned v) {
        bytes_[n_++] = static_cast<std::uint8_t>(v & 0xFF);
        bytes_[n_++] = static_cast<std::uint8_t>(v >> 8);
    }
    void move(int row, int col) {
        bytes_[n_++] = 0x02;
        word(static_cast<unsigned>(row * 160 + col * 2));
    }
    void put(std::uint8_t ch) { bytes_[n_++] = ch; }
    void run(unsigned count, std::uint8_t ch) {
        bytes_[n_++] = 0x03;
        word(count);
        put(ch);
    }
    void column(unsigned count, std::uint8_t ch) {
        bytes_[n_++] = 0x04;
        word(count);
        put(ch);
        word(160);
    }
    void text(int row, int col, const char* t) {
        move(row, col);
        while (*t != 0) put(static_cast<std::uint8_t>(*t++));
    }
    std::uint8_t bytes_[512] = {};
    int n_ = 0;
};

}  // namespace

void draw_header(Editor& e) {
    if (!e.full_screen) return;
    const std::uint8_t attr = settings.standard_color;
    blank(0, 0, 79, attr);
    put_text(0, 0, "Edit: ", 79, attr);
    const FieldBinding& f = *e.field;
    for (int i = 0; i < f.name_length && 6 + i < 79; ++i)
        set_cell(0, static_cast<uint16_t>(6 + i), static_cast<std::uint8_t>(f.name[i]), attr);
}

void draw_help_panel() {
    static const PanelList panel;
    draw_display_list(panel.list());
}

void set_full_screen_area(Editor& e) {
    e.area_left = 0;
    e.area_width = 79;
    if (settings.memo_help_on == 1) {
        e.area_top = 8;
        e.last_row = 15;
    } else {
        e.area_top = 1;
        e.last_row = 22;
    }
}

void clear_row(Editor& e, int row) { blank(e.area_top + row, e.area_left, e.area_width + 1, settings.standard_color); }

void draw_row(Editor& e, int row, std::uint32_t line) {
    clear_row(e, row);
    const std::uint8_t* chars;
    int n;
    if (line == e.current_line && e.line_loaded) {
        chars = e.line;
        n = kLineMax;
    } else {
        chars = e.text + line;
        n = static_cast<int>(line_length(e, line));
    }
    const std::uint8_t attr = settings.standard_color;
    for (int i = e.h_offset, col = 0; i < n && col <= e.area_width; ++i, ++col)
        set_cell(static_cast<uint16_t>(e.area_top + row), static_cast<uint16_t>(e.area_left + col), chars[i], attr);
}

void draw_rows_from(Editor& e, int row, std::uint32_t line) {
    for (int r = row; r <= e.last_row; ++r) {
        draw_row(e, r, line);
        if (is_last_line(e, line)) {
            for (int rest = r + 1; rest <= e.last_row; ++rest) clear_row(e, rest);
            return;
        }
        line = next_line(e, line);
    }
}

std::uint32_t top_line(Editor& e) {
    std::uint32_t line = e.current_line;
    int passed = 0;
    while (passed < e.cursor_row && !is_first_line(e, line)) {
        line = previous_line(e, line);
        ++passed;
    }
    e.cursor_row = passed;
    return line;
}

void draw_text_area(Editor& e) {
    const std::uint32_t top = top_line(e);
    bios_scroll_up(0, static_cast<std::uint8_t>(e.area_top), static_cast<std::uint8_t>(e.area_left),
                   static_cast<std::uint8_t>(e.area_top + e.last_row),
                   static_cast<std::uint8_t>(e.area_left + e.area_width), settings.standard_color);
    draw_rows_from(e, 0, top);
}

void redraw(Editor& e) {
    if (e.full_screen) {
        draw_header(e);
        if (settings.memo_help_on == 1) draw_help_panel();
        set_full_screen_area(e);
    }
    write_back(e);
    if (e.cursor_row > e.last_row) e.cursor_row = e.last_row;
    draw_text_area(e);
}

void scroll_area(Editor& e, int from_row, bool up) {
    scroll_window(static_cast<uint16_t>(e.area_top + from_row), static_cast<uint16_t>(e.area_left),
                  static_cast<uint16_t>(e.area_top + e.last_row),
                  static_cast<uint16_t>(e.area_left + e.area_width), up ? 1 : 0);
}

namespace {

// Where messages go: row, first column, width, attribute.
struct MessagePlace {
    int row, col, width;
    std::uint8_t attr;
};
MessagePlace message_place(const Editor& e) {
    if (e.full_screen) return {0, 0, 79, settings.standard_color};
    return {e.message_row, e.area_left, e.message_width, settings.enhanced_color};
}

}  // namespace

void show_message(Editor& e, const char* text) {
    const MessagePlace m = message_place(e);
    blank(m.row, m.col, m.width, settings.standard_color);
    put_text(m.row, m.col, text, m.width, m.attr);
}

void note(Editor& e, const char* text) {
    char line[128];
    std::snprintf(line, sizeof line, "%s (Leertaste)", text);
    show_message(e, line);
    const MessagePlace m = message_place(e);
    int len = static_cast<int>(std::strlen(line));
    if (len > m.width - 1) len = m.width - 1;
    set_cursor_position(static_cast<uint16_t>(m.row), static_cast<uint16_t>(m.col + len));
    while (wait_key() != ' ') {
    }
    draw_header(e);
}

int prompt(Editor& e, const char* text, char* buffer, int max) {
    show_message(e, text);
    const MessagePlace m = message_place(e);
    const int len = static_cast<int>(std::strlen(text));
    int field = m.width - len;
    if (field > max) field = max;
    if (field < 1) field = 1;
    std::memset(buffer, 0, static_cast<std::size_t>(max) + 1);
    set_cursor_position(static_cast<uint16_t>(m.row), static_cast<uint16_t>(m.col + len));
    if (line_input(buffer, static_cast<uint16_t>(field)) == 0) return 0;
    // The input field keeps its last position when more is typed, so a
    // filled field may hold a cut or garbled text.
    if (static_cast<int>(strnlen(buffer, static_cast<std::size_t>(field))) >= field) return 2;
    return 1;
}

void place_cursor(Editor& e) {
    set_cursor_position(static_cast<uint16_t>(e.area_top + e.cursor_row),
                        static_cast<uint16_t>(e.area_left + e.cursor_column - e.h_offset));
}

}  // namespace zam::memoedit
