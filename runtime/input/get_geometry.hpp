#pragma once
// Positions inside a GET field: edit positions of the edit buffer and their
// places on the screen (the field display wraps after column 79 to the
// start column of the next row).  Shared by the GET list, the types and the
// field editor; not for programs.
#include <cstdint>

#include "runtime/input/get_field.hpp"

namespace zam {

struct ScreenPlace {
    uint16_t row;
    uint16_t col;
};

// Incremented by every clear_gets: READ compares it after calling program
// procedures, which may have emptied the list.
extern uint32_t get_list_generation;

// Screen place of display position k (0-based).
ScreenPlace field_place(const GetField& f, uint16_t k);

// True when buffer position i is an edit position (template character or no
// template), false for literals and positions past the data length.
bool is_edit_at(const GetField& f, int i);
// First / last edit position; -1 when the field has none.
int first_edit_position(const GetField& f);
int last_edit_position(const GetField& f);
// Next edit position after i / before i; -1 when none.
int next_edit_position(const GetField& f, int i);
int prev_edit_position(const GetField& f, int i);
// Last position of the run of consecutive edit positions that holds i.
int run_end(const GetField& f, int i);

// cursor_row/col and window_pos from edit_pos and scroll.
void update_cursor_place(GetField& f);

}  // namespace zam
