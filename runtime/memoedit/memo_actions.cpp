// The key table of the editor and its actions.
#include <cstring>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/memoedit/memo_editor_state.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/screen_clear.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/table/memo_buffer.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::memoedit {

namespace {

constexpr std::uint16_t kErrorLineTooLong = 303;

int round_up_8(int n) { return (n + 7) / 8 * 8; }

// Shows the offset that makes `column` visible, redrawing when it changes.
void set_offset_for(Editor& e, int column) {
    int offset = column > e.area_width ? round_up_8(column - e.area_width) : 0;
    if (offset != e.h_offset) {
        e.h_offset = offset;
        draw_text_area(e);
    }
}

void draw_current_row(Editor& e) { draw_row(e, e.cursor_row, e.current_line); }

bool split_line(Editor& e) {
    load_line(e);
    const int c = e.cursor_column > kLineMax ? kLineMax : e.cursor_column;
    std::uint8_t bytes[kLineMax + 1];
    int head = c;
    while (head > 0 && e.line[head - 1] == ' ') --head;
    int end = kLineMax;
    while (end > c && e.line[end - 1] == ' ') --end;
    std::memcpy(bytes, e.line, static_cast<std::size_t>(head));
    bytes[head] = 0;
    std::memcpy(bytes + head + 1, e.line + c, static_cast<std::size_t>(end - c));
    const std::uint32_t count = static_cast<std::uint32_t>(head + 1 + end - c);
    const std::uint32_t old = line_length(e, e.current_line);
    if (old > static_cast<std::uint32_t>(kLineMax)) {
        // A long line that could not be broken: only its buffered part is split.
        if (!replace_text(e, e.current_line, kLineMax, bytes, count)) return false;
    } else if (!replace_text(e, e.current_line, old, bytes, count)) {
        return false;
    }
    e.line_loaded = false;
    e.changed = true;
    const bool redraw_all = e.h_offset != 0;
    const std::uint32_t first = e.current_line;
    e.current_line = next_line(e, first);
    e.cursor_column = 0;
    e.h_offset = 0;
    if (redraw_all) {
        if (e.cursor_row < e.last_row) ++e.cursor_row;
        draw_text_area(e);
        return true;
    }
    draw_row(e, e.cursor_row, first);
    if (e.cursor_row == e.last_row) {
        scroll_area(e, 0, true);
    } else {
        ++e.cursor_row;
        scroll_area(e, e.cursor_row, false);
    }
    draw_current_row(e);
    return true;
}

void type_character(Editor& e, std::uint8_t ch) {
    e.changed = true;
    if (e.cursor_column >= kLineMax - 1 && !split_line(e)) return;
    load_line(e);
    const int c = e.cursor_column;
    if (insert_state() == 1)
        std::memmove(e.line + c + 1, e.line + c, static_cast<std::size_t>(kLineMax - 1 - c));
    e.line[c] = ch;
    ++e.cursor_column;
    draw_current_row(e);
}

void line_up(Editor& e) {
    write_back(e);
    if (is_first_line(e, e.current_line)) return;
    e.current_line = previous_line(e, e.current_line);
    if (e.cursor_row == 0) {
        scroll_area(e, 0, false);
        draw_current_row(e);
    } else {
        --e.cursor_row;
    }
}

void line_down(Editor& e) {
    write_back(e);
    if (is_last_line(e, e.current_line)) return;
    e.current_line = next_line(e, e.current_line);
    if (e.cursor_row == e.last_row) {
        scroll_area(e, 0, true);
        draw_current_row(e);
    } else {
        ++e.cursor_row;
    }
}

void end_of_line(Editor& e) {
    load_line(e);
    e.cursor_column = buffer_length(e);
    // Also back to offset 0 when the end is visible without scrolling: the
    // cursor must never stand left of the shown part.
    set_offset_for(e, e.cursor_column);
}

void start_of_line(Editor& e) {
    e.cursor_column = 0;
    if (e.h_offset != 0) {
        e.h_offset = 0;
        draw_text_area(e);
    }
}

// Joins the line at `first` and the one after it: the second line's text
// at column `column` of the first (blanks in between).  Everything is
// checked before the text changes: 303 when longer than 255, the room note
// when the text would not fit.
void join_lines(Editor& e, std::uint32_t first, int first_length, const std::uint8_t* first_text, int column) {
    const std::uint32_t second = next_line(e, first);
    const int second_length = static_cast<int>(line_length(e, second));
    if (column + second_length > kLineMax) {
        runtime_error(kErrorLineTooLong);
        return;
    }
    std::uint8_t bytes[kLineMax];
    std::memcpy(bytes, first_text, static_cast<std::size_t>(first_length));
    if (column > first_length) std::memset(bytes + first_length, ' ', static_cast<std::size_t>(column - first_length));
    std::memcpy(bytes + column, e.text + second, static_cast<std::size_t>(second_length));
    const std::uint32_t old = line_length(e, first) + 1 + static_cast<std::uint32_t>(second_length);
    if (!replace_text(e, first, old, bytes, static_cast<std::uint32_t>(column + second_length))) return;
    e.line_loaded = false;
    e.changed = true;
}

void backspace(Editor& e) {
    if (e.cursor_column > 0) {
        load_line(e);
        const int c = e.cursor_column;
        if (c <= kLineMax) {
            std::memmove(e.line + c - 1, e.line + c, static_cast<std::size_t>(kLineMax - c));
            e.line[kLineMax - 1] = ' ';
        }
        --e.cursor_column;
        draw_current_row(e);
        return;
    }
    if (is_first_line(e, e.current_line)) return;
    write_back(e);
    const std::uint32_t previous = previous_line(e, e.current_line);
    const int p = static_cast<int>(line_length(e, previous));
    if (p + static_cast<int>(line_length(e, e.current_line)) > kLineMax) {
        runtime_error(kErrorLineTooLong);
        return;
    }
    std::uint8_t copy[kLineMax];
    std::memcpy(copy, e.text + previous, static_cast<std::size_t>(p));
    const std::uint32_t before = e.text_end;
    join_lines(e, previous, p, copy, p);
    if (e.text_end == before) return;  // not joined (no room)
    e.current_line = previous;
    e.cursor_column = p;
    const bool was_top = e.cursor_row == 0;
    if (!was_top) --e.cursor_row;
    // The joint may lie far right: show it at once (the offset adjustment
    // before each key moves by only 8 columns).
    const int offset = p > e.area_width ? round_up_8(p - e.area_width) : 0;
    if (offset != e.h_offset || was_top) {
        e.h_offset = offset;
        draw_text_area(e);
    } else {
        draw_rows_from(e, e.cursor_row, e.current_line);
    }
}

void delete_character(Editor& e) {
    load_line(e);
    const int length = buffer_length(e);
    const int c = e.cursor_column;
    if (c < length) {
        std::memmove(e.line + c, e.line + c + 1, static_cast<std::size_t>(kLineMax - 1 - c));
        e.line[kLineMax - 1] = ' ';
        draw_current_row(e);
        return;
    }
    if (is_last_line(e, e.current_line)) return;
    std::uint8_t copy[kLineMax];
    std::memcpy(copy, e.line, kLineMax);
    if (line_length(e, e.current_line) > static_cast<std::uint32_t>(kLineMax)) return;  // never: length < c
    join_lines(e, e.current_line, length, copy, c);
    draw_rows_from(e, e.cursor_row, e.current_line);
}

void delete_word(Editor& e) {
    e.changed = true;
    load_line(e);
    const int length = buffer_length(e);
    const int c = e.cursor_column;
    if (c >= length) return;
    int end = c;
    if (e.line[c] != ' ') {
        while (end < kLineMax && e.line[end] != ' ') ++end;
    } else {
        while (end < kLineMax && e.line[end] == ' ') ++end;
    }
    const int n = end - c;
    std::memmove(e.line + c, e.line + end, static_cast<std::size_t>(kLineMax - end));
    std::memset(e.line + kLineMax - n, ' ', static_cast<std::size_t>(n));
    draw_current_row(e);
}

void delete_line(Editor& e) {
    e.changed = true;
    e.cursor_column = 0;
    const bool offset_changed = e.h_offset != 0;
    e.h_offset = 0;
    e.line_loaded = false;  // the line goes: its buffer is dropped
    const std::uint32_t length = line_length(e, e.current_line);
    if (!is_last_line(e, e.current_line)) {
        replace_text(e, e.current_line, length + 1, nullptr, 0);
        if (offset_changed) {
            draw_text_area(e);
            return;
        }
        scroll_area(e, e.cursor_row, true);
        std::uint32_t line = e.current_line;
        int row = e.cursor_row;
        while (row < e.last_row && !is_last_line(e, line)) {
            line = next_line(e, line);
            ++row;
        }
        if (row == e.last_row) draw_row(e, row, line);
        return;
    }
    if (length > 0) {
        replace_text(e, e.current_line, length, nullptr, 0);
    } else if (!is_first_line(e, e.current_line)) {
        // An empty last line goes with the zero that ended the line before.
        const std::uint32_t previous = previous_line(e, e.current_line);
        replace_text(e, e.current_line - 1, 1, nullptr, 0);
        e.current_line = previous;
        if (!offset_changed) clear_row(e, e.cursor_row);
        if (e.cursor_row > 0) --e.cursor_row;
    }
    if (offset_changed) draw_text_area(e);
    else draw_current_row(e);
}

void page(Editor& e, bool down) {
    write_back(e);
    // A window of one to three rows still pages by one line.
    int n = e.last_row - 2;
    if (n < 1) n = 1;
    for (int i = 0; i < n; ++i) {
        if (down ? is_last_line(e, e.current_line) : is_first_line(e, e.current_line)) break;
        e.current_line = down ? next_line(e, e.current_line) : previous_line(e, e.current_line);
    }
    redraw(e);
}

void save_and_leave(Editor& e) {
    write_back(e);
    if (e.changed) {
        e.buffer->length = e.text_end - e.text_start;
        e.buffer->modified = 1;
        // READ holds its table fields (store_field leaves them alone), but a
        // memo that moves to the end of the file must reach the record now:
        // READ does not store the field when it is left with Esc.
        const std::uint16_t held = e.field->flags & kFieldHeldByGet;
        e.field->flags = static_cast<std::uint16_t>(e.field->flags & ~held);
        memo_save(*e.field);
        e.field->flags = static_cast<std::uint16_t>(e.field->flags | held);
    }
    e.leave = true;
}

void abort_edit(Editor& e) {
    // A loaded line counts as a change once written back (End loads it).
    write_back(e);
    if (!e.changed || (!e.full_screen && settings.status_on == 0)) {
        e.leave = true;
        return;
    }
    const std::uint16_t hold = settings.status_hold;
    settings.status_hold = 1;
    const char* question = "Edit abbrechen (J/N)? ";
    show_message(e, question);
    const int width = e.full_screen ? 79 : e.message_width;
    int len = static_cast<int>(std::strlen(question));
    if (len > width - 1) len = width - 1;
    const int col = e.full_screen ? 0 : e.area_left;
    const int row = e.full_screen ? 0 : e.message_row;
    set_cursor_position(static_cast<uint16_t>(row), static_cast<uint16_t>(col + len));
    const std::uint16_t answer = wait_key();
    settings.status_hold = e.full_screen ? hold : 0;
    if (answer == 'J' || answer == 'j') {
        e.line_loaded = false;
        e.leave = true;
        return;
    }
    draw_header(e);
}

void toggle_help(Editor& e) {
    clear_screen();
    settings.memo_help_on = settings.memo_help_on == 1 ? 0 : 1;
    redraw(e);
}

}  // namespace

void adjust_offset(Editor& e) {
    if (e.cursor_column < e.h_offset) {
        e.h_offset = e.h_offset >= 8 ? e.h_offset - 8 : 0;
        draw_text_area(e);
    } else if (e.cursor_column - e.h_offset > e.area_width) {
        e.h_offset += 8;
        draw_text_area(e);
    }
}

void run_key(Editor& e, std::uint16_t key) {
    if (settings.memo_read_only == 1) {
        switch (key) {
            case key::ctrl_r: case key::pgup: page(e, false); break;
            case key::ctrl_c: case key::pgdn: page(e, true); break;
            case key::esc: abort_edit(e); break;
            default: break;
        }
        return;
    }
    switch (key) {
        case key::backspace: backspace(e); break;
        case key::enter: split_line(e); break;
        case key::ctrl_e: case key::up: line_up(e); break;
        case key::ctrl_x: case key::down: line_down(e); break;
        case key::ctrl_s: case key::left:
            if (e.cursor_column > 0) {
                --e.cursor_column;
            } else {
                line_up(e);
                end_of_line(e);
            }
            break;
        case key::ctrl_d: case key::right:
            if (e.cursor_column < kLineMax) {
                ++e.cursor_column;
                if (e.cursor_column - e.h_offset >= e.area_width) {
                    e.h_offset += 8;
                    draw_text_area(e);
                }
            }
            break;
        case key::ctrl_a: case key::home: start_of_line(e); break;
        case key::ctrl_z: case key::end: end_of_line(e); break;
        case key::ctrl_r: case key::pgup: page(e, false); break;
        case key::ctrl_c: case key::pgdn: page(e, true); break;
        case key::esc: abort_edit(e); break;
        case key::ctrl_l: redraw(e); break;
        case key::ctrl_y: delete_line(e); break;
        case key::del: delete_character(e); break;
        case key::ctrl_t: delete_word(e); break;
        case key::tab: case key::ins: break;
        case key::f1:
            if (e.full_screen) toggle_help(e);
            break;
        case key::ctrl_w: case key::ctrl_end: save_and_leave(e); break;
        case key::ctrl_k: k_command(e); break;
        default:
            // Keys without a character (other function, Alt and Ctrl
            // cursor keys) type nothing: their scan code is no text.
            if ((key & key::extended) == 0) type_character(e, static_cast<std::uint8_t>(key & 0xFF));
            break;
    }
}

}  // namespace zam::memoedit
