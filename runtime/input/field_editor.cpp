// Editing one GET field (the key map of READ).
//
// The cursor is kept as the field's edit position; the visible window
// (display_width positions from `scroll`) follows it.  Every modification
// sets the changed flag; typed characters also set the edited flag, which
// drives the clearing of numeric fields and function K.
#include "runtime/input/field_editor.hpp"

#include <cstring>
#include <vector>

#include "runtime/core/settings.hpp"
#include "runtime/input/get_field.hpp"
#include "runtime/input/get_geometry.hpp"
#include "runtime/input/read_gets.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {

namespace {

// Hidden while the cursor stands below row 24; the shape it had before.
bool cursor_hidden_by_field = false;
CursorShape shape_before_hiding{6, 7};

void bell() {
    if (settings.bell_on != 0) bios_teletype(0x07);
}

bool blank(char c) { return c == ' '; }

void show_cursor(GetField& f) {
    bool scrolled = false;
    if (f.edit_pos < f.scroll) {
        f.scroll = f.edit_pos;
        scrolled = true;
    } else if (f.display_width != 0 && f.edit_pos >= f.scroll + f.display_width) {
        f.scroll = static_cast<uint16_t>(f.edit_pos - f.display_width + 1);
        scrolled = true;
    }
    if (scrolled) show_get_field(f);
    update_cursor_place(f);
    if (f.cursor_row > 24) {
        if (!cursor_hidden_by_field) {
            shape_before_hiding = bios_cursor_shape();
            bios_set_cursor_shape(0x20, 0x20);
            cursor_hidden_by_field = true;
        }
        return;
    }
    if (cursor_hidden_by_field) {
        bios_set_cursor_shape(shape_before_hiding.start_line, shape_before_hiding.end_line);
        cursor_hidden_by_field = false;
    }
    set_cursor_position(f.cursor_row, f.cursor_col);
}

void move_to(GetField& f, int pos) {
    if (pos >= 0) f.edit_pos = static_cast<uint16_t>(pos);
    show_cursor(f);
}

// After the last non-blank character (End).
int end_position(const GetField& f) {
    int last_text = -1;
    for (int i = last_edit_position(f); i >= 0; i = prev_edit_position(f, i))
        if (!blank(f.edit[i])) { last_text = i; break; }
    if (last_text < 0) return first_edit_position(f);
    int after = next_edit_position(f, last_text);
    return after >= 0 ? after : last_text;
}

std::vector<int> edit_positions(const GetField& f) {
    std::vector<int> p;
    for (int i = first_edit_position(f); i >= 0; i = next_edit_position(f, i)) p.push_back(i);
    return p;
}

int index_of(const std::vector<int>& p, int pos) {
    for (std::size_t k = 0; k < p.size(); ++k)
        if (p[k] == pos) return static_cast<int>(k);
    return 0;
}

int word_left(const GetField& f) {
    std::vector<int> p = edit_positions(f);
    int k = index_of(p, f.edit_pos) - 1;
    while (k >= 0 && blank(f.edit[p[k]])) --k;
    while (k > 0 && !blank(f.edit[p[k - 1]])) --k;
    if (k < 0) k = 0;
    return p[k];
}

int word_right(const GetField& f) {
    std::vector<int> p = edit_positions(f);
    int n = static_cast<int>(p.size());
    int k = index_of(p, f.edit_pos);
    while (k < n && !blank(f.edit[p[k]])) ++k;
    while (k < n && blank(f.edit[p[k]])) ++k;
    if (k >= n) k = n - 1;
    return p[k];
}

// Delete at i inside its run of consecutive edit positions.
void delete_at(GetField& f, int i) {
    int j = run_end(f, i);
    std::memmove(f.edit + i, f.edit + i + 1, static_cast<std::size_t>(j - i));
    f.edit[j] = ' ';
    f.flags |= kGetChanged;
}

void blank_from(GetField& f, int i) {
    for (int k = i; k < f.data_length; ++k)
        if (is_edit_at(f, k)) f.edit[k] = ' ';
    f.flags |= kGetChanged;
}

bool numeric(const GetField& f) { return f.type_code >= kGetNumberField; }

int point_position(const GetField& f) {
    for (int i = 0; i < f.data_length; ++i)
        if (f.tmpl[i] == '.' && !is_edit_at(f, i)) return i;
    return -1;
}

enum class Typed { stay, rejected, full };

// "." in a number: the integer part typed so far moves right against the
// point and the cursor goes to the first decimal.
Typed type_point(GetField& f) {
    int point = point_position(f);
    if (point < 0 || f.edit_pos > point) return Typed::rejected;
    if ((f.flags & kGetEdited) == 0) blank_from(f, f.edit_pos);
    char digits[256];
    int n = 0;
    for (int i = 0; i < point; ++i)
        if (is_edit_at(f, i) && !blank(f.edit[i])) digits[n++] = f.edit[i];
    for (int i = point - 1; i >= 0; --i) {
        if (!is_edit_at(f, i)) continue;
        f.edit[i] = n > 0 ? digits[--n] : ' ';
    }
    f.flags |= kGetEdited | kGetChanged;
    int after = next_edit_position(f, point);
    if (after >= 0) f.edit_pos = static_cast<uint16_t>(after);
    show_get_field(f);
    return Typed::stay;
}

Typed type_char(GetField& f, uint8_t ch) {
    int c = f.routines->key_filter(f, ch);
    if (c < 0) return Typed::rejected;
    if (numeric(f) && c == '.') return type_point(f);
    int i = f.edit_pos;
    int stored = f.routines->template_check(f, f.tmpl[i], static_cast<uint8_t>(c));
    if (stored < 0) return Typed::rejected;
    if ((numeric(f) || f.has(kFnClear)) && (f.flags & kGetEdited) == 0) blank_from(f, i);
    f.flags |= kGetEdited | kGetChanged;
    if (insert_state() != 0) {
        int j = run_end(f, i);
        std::memmove(f.edit + i + 1, f.edit + i, static_cast<std::size_t>(j - i));
    }
    f.edit[i] = static_cast<char>(stored);
    show_get_field(f);
    int next = next_edit_position(f, i);
    if (next < 0) return Typed::full;
    f.edit_pos = static_cast<uint16_t>(next);
    return Typed::stay;
}

}  // namespace

void field_cursor_release() {
    if (cursor_hidden_by_field) {
        bios_set_cursor_shape(shape_before_hiding.start_line, shape_before_hiding.end_line);
        cursor_hidden_by_field = false;
    }
}

void field_cursor_home(GetField& f) {
    int first = first_edit_position(f);
    f.edit_pos = static_cast<uint16_t>(first < 0 ? 0 : first);
    if (f.scroll != 0) {
        f.scroll = 0;
        show_get_field(f);
    }
    update_cursor_place(f);
}

FieldExit edit_field(GetField& f, uint16_t entry_action) {
    f.flags |= kGetVisited;
    f.flags &= static_cast<uint16_t>(~kGetEdited);
    int first = first_edit_position(f);
    if (first < 0) {
        // Nothing to edit: pass on in the direction of travel.
        bool backwards = entry_action == 2 || entry_action == 3 || entry_action == 5;
        return FieldExit{true, false, static_cast<uint16_t>(backwards ? 5 : 0)};
    }
    switch (entry_action) {
    case 1: case 5: case 6:
        if (!is_edit_at(f, f.edit_pos)) f.edit_pos = static_cast<uint16_t>(first);
        break;
    case 3:
        f.edit_pos = static_cast<uint16_t>(end_position(f));
        break;
    case 2:
        f.edit_pos = static_cast<uint16_t>(end_position(f));
        f.edit_pos = static_cast<uint16_t>(word_left(f));
        break;
    default:
        f.edit_pos = static_cast<uint16_t>(first);
        break;
    }
    show_cursor(f);

    for (;;) {
        uint16_t key = wait_key();
        if (f.key_proc != nullptr) {
            uint32_t generation = get_list_generation;
            uint16_t keep = f.key_proc(f.frame, key);
            if (generation != get_list_generation) return FieldExit{false, false, 0};
            if (keep == 0) continue;
            show_cursor(f);
        }
        switch (key) {
        case key::esc:
            return FieldExit{false, false, 0};
        case key::enter:
            field_cursor_home(f);
            return FieldExit{true, true, 6};
        case key::ctrl_w:
        case key::ctrl_end:
            return FieldExit{false, true, 0};
        case key::ctrl_home:
            if (f.type_code == kGetMemo && f.binding != nullptr && memo_get_edit_hook != nullptr) {
                uint32_t generation = get_list_generation;
                memo_get_edit_hook(*f.binding);
                if (generation != get_list_generation) return FieldExit{false, false, 0};
                show_get_field(f);
                show_cursor(f);
            }
            break;
        case key::backspace: {
            int p = prev_edit_position(f, f.edit_pos);
            if (p >= 0) {
                f.edit_pos = static_cast<uint16_t>(p);
                delete_at(f, p);
                show_get_field(f);
                show_cursor(f);
            }
            break;
        }
        case key::home:
            move_to(f, first);
            break;
        case key::end:
            move_to(f, end_position(f));
            break;
        case key::left:
        case key::ctrl_s: {
            int p = prev_edit_position(f, f.edit_pos);
            if (p < 0) return FieldExit{true, true, 3};
            move_to(f, p);
            break;
        }
        case key::right:
        case key::ctrl_d: {
            int n = next_edit_position(f, f.edit_pos);
            if (n < 0) return FieldExit{true, true, 0};
            move_to(f, n);
            break;
        }
        case key::ctrl_left:
        case key::ctrl_a:
            if (f.edit_pos == first) return FieldExit{true, true, 2};
            move_to(f, word_left(f));
            break;
        case key::ctrl_right:
        case key::ctrl_f:
            if (f.edit_pos == last_edit_position(f)) return FieldExit{true, true, 0};
            move_to(f, word_right(f));
            break;
        case key::up:
            return FieldExit{true, true, 5};
        case key::down:
            return FieldExit{true, true, 6};
        case key::pgup:
            return FieldExit{false, true, 4};
        case key::pgdn:
            return FieldExit{false, true, 7};
        case key::del:
        case key::ctrl_g:
            delete_at(f, f.edit_pos);
            show_get_field(f);
            show_cursor(f);
            break;
        case key::ctrl_y:
            blank_from(f, f.edit_pos);
            show_get_field(f);
            show_cursor(f);
            break;
        case key::ctrl_t: {
            int i = f.edit_pos;
            int j = run_end(f, i);
            bool at_blank = blank(f.edit[i]);
            int n = 0;
            while (i + n <= j && blank(f.edit[i + n]) == at_blank) ++n;
            for (int k = 0; k < n; ++k) delete_at(f, i);
            show_get_field(f);
            show_cursor(f);
            break;
        }
        case key::ins:
            break;
        default:
            if (key == key::tab || (key >= 0x20 && key <= 0xFF)) {
                Typed t = type_char(f, static_cast<uint8_t>(key));
                if (t == Typed::rejected) {
                    bell();
                } else if (t == Typed::full) {
                    bell();
                    if (settings.confirm_on == 0) {
                        field_cursor_home(f);
                        return FieldExit{true, true, 0};
                    }
                }
                show_cursor(f);
            }
            break;
        }
    }
}

}  // namespace zam
