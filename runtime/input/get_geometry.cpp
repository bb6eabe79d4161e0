// Positions inside a GET field.
#include "runtime/input/get_geometry.hpp"

#include <algorithm>

#include "runtime/input/number_picture.hpp"

namespace zam {

uint32_t get_list_generation = 0;

ScreenPlace field_place(const GetField& f, uint16_t k) {
    uint16_t per_row = static_cast<uint16_t>(80 - std::min<uint16_t>(f.start_col, 79));
    return ScreenPlace{static_cast<uint16_t>(f.start_row + k / per_row),
                       static_cast<uint16_t>(f.start_col + k % per_row)};
}

bool is_edit_at(const GetField& f, int i) {
    if (i < 0 || i >= f.data_length) return false;
    uint8_t t = f.tmpl[i];
    if (t == kNoTemplate) return true;
    // Numbers type into digit slots only; "." and "," are literals there.
    if (f.type_code >= kGetNumberField) return is_number_slot(t);
    return is_edit_position(t);
}

int first_edit_position(const GetField& f) { return next_edit_position(f, -1); }

int last_edit_position(const GetField& f) { return prev_edit_position(f, f.data_length); }

int next_edit_position(const GetField& f, int i) {
    for (int j = i + 1; j < f.data_length; ++j)
        if (is_edit_at(f, j)) return j;
    return -1;
}

int prev_edit_position(const GetField& f, int i) {
    for (int j = std::min<int>(i, f.data_length) - 1; j >= 0; --j)
        if (is_edit_at(f, j)) return j;
    return -1;
}

int run_end(const GetField& f, int i) {
    int j = i;
    while (is_edit_at(f, j + 1)) ++j;
    return j;
}

void update_cursor_place(GetField& f) {
    uint16_t k = static_cast<uint16_t>(f.edit_pos >= f.scroll ? f.edit_pos - f.scroll : 0);
    ScreenPlace p = field_place(f, k);
    f.cursor_row = p.row;
    f.cursor_col = p.col;
    f.window_pos = static_cast<uint16_t>(k + 1);
}

}  // namespace zam
