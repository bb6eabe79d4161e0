// The two forms of the memo editor and their common run: load, key loop,
// release.  See memo_editor_state.hpp for the engine's invariants.
#include "runtime/memoedit/memo_editor.hpp"

#include <cstring>

#include "runtime/core/settings.hpp"
#include "runtime/input/read_gets.hpp"
#include "runtime/memoedit/memo_editor_state.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/saved_region.hpp"
#include "runtime/screen/screen_clear.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/table/memo_buffer.hpp"

namespace zam {

namespace memoedit {

Editor& editor() {
    static Editor e;
    return e;
}

namespace {

// Loads the memo and sets the text offsets; the rest of the state starts
// afresh.  Lines longer than the line buffer are broken where there is room.
void start(Editor& e, MemoField& field) {
    e.field = &field;
    e.cursor_column = e.cursor_row = e.h_offset = 0;
    e.changed = e.line_loaded = e.leave = false;
    memo_allocate(field, 1);
    e.buffer = field.value.buffer;
    memo_load(*e.buffer, field.value.block, 1);
    e.text = e.buffer->text;
    e.capacity = e.buffer->capacity;
    e.text_start = 0;
    e.text_end = e.buffer->length > 0 ? e.buffer->length - 1 : 0;
    e.text[e.text_end] = 0;
    e.current_line = e.text_start;
    break_long_lines(e, e.text_start, e.text_end);
}

void key_loop(Editor& e) {
    while (!e.leave) {
        adjust_offset(e);
        place_cursor(e);
        run_key(e, wait_key());
    }
}

}  // namespace

}  // namespace memoedit

using namespace memoedit;

const char* memo_search_text() { return search_text(); }

void memo_edit_window(MemoField& field, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                      std::uint16_t right, std::uint16_t view_only) {
    Editor& e = editor();
    e.full_screen = false;
    e.view_only = view_only == 1;
    e.area_top = top;
    e.area_left = left;
    e.area_width = right >= left ? right - left : 0;
    int rows = bottom >= top ? bottom - top + 1 : 1;
    if (settings.status_on == 1) {
        e.message_row = bottom;
        if (rows > 1) --rows;  // a one-row window keeps its row for the text
    } else {
        e.message_row = bottom + 1;
    }
    e.last_row = rows - 1;
    e.message_width = e.area_width + 1;
    start(e, field);
    redraw(e);
    if (!e.view_only) key_loop(e);
    memo_free(field);
}

void memo_edit_field(FieldBinding& binding) {
    if (binding.type != 'M') return;
    auto& field = static_cast<MemoField&>(binding);
    Editor& e = editor();
    e.full_screen = true;
    e.view_only = false;
    const ScreenPosition cursor = get_cursor_position();
    const ScreenHandle saved = save_screen_region(0, 0, 24, 79);
    // The status line's row lies inside the text area: it is held while
    // the editor runs.
    const std::uint16_t hold = settings.status_hold;
    settings.status_hold = 1;
    clear_screen();
    set_full_screen_area(e);
    start(e, field);
    redraw(e);
    key_loop(e);
    memo_free(field);
    settings.status_hold = hold;
    restore_screen_region(saved);
    set_cursor_position(cursor.row, cursor.col);
}

void memoedit_init() { memo_get_edit_hook = memo_edit_field; }

}  // namespace zam
