#pragma once
// Editing one GET field: the key map of READ.
//
// Entry action: 0 and 4 put the cursor on the first edit position; 1, 5 and
// 6 keep it where it was; 3 after the last non-blank character (End); 2 End
// and one word left.  A field without edit positions is left at once,
// without a store, in the direction of travel: towards the previous field
// when entered with 2, 3 or 5 (so Up can pass it), else the next.
//
// Keys come from wait_key (the idle routine runs while none is waiting).  A
// key procedure is called first; its 0 discards the key.
//   Esc                  end READ, result 0, no store
//   Enter                cursor to the start; store; next (direction 6)
//   Ctrl-W, Ctrl-End     store; end READ (direction 0, continue 0)
//   Ctrl-Home            on a memo field: memo_get_edit_hook, cursor back
//   Backspace            one left and delete there; nothing at the start
//   Home / End           first edit position / after the last non-blank
//   Left, Ctrl-S         one edit position left; at the start: store,
//                        previous (direction 3)
//   Right, Ctrl-D        one right; at the end: store, next (direction 0)
//   Ctrl-Left, Ctrl-A    start of the previous word; at the start: store,
//                        previous (direction 2)
//   Ctrl-Right, Ctrl-F   start of the next word; at the end: store, next (0)
//   Up / Down            store; previous (5) / next (6)
//   PgUp / PgDn          store; end READ (direction 4 / 7)
//   Del, Ctrl-G          delete at the cursor within its run of edit
//                        positions (a blank enters at the run's end)
//   Ctrl-Y               blanks from the cursor to the end
//   Ctrl-T               deletes the run of blanks, else of non-blanks, at
//                        the cursor
//   Ins                  nothing (the BIOS insert state counts)
//   data characters      typed; all other keys ignored
// Typing: numeric fields and function K clear from the cursor on with the
// first character of the visit; the key filter, then the position's
// template check decide (a rejected key: bell with bell_on, dropped); with
// the insert state on the rest of the run moves right; the character is
// stored, shown, the cursor moves right; a full field sounds the bell (with
// bell_on) and, unless confirm_on, is stored and left (direction 0).
// The window scrolls by one position when the cursor passes its edge; the
// display wraps after column 79 to the start column of the next row; below
// row 24 the cursor is hidden.
#include <cstdint>

namespace zam {

struct GetField;

struct FieldExit {
    bool keep_going;   // continue flag: 0 ends READ
    bool store;        // the field is to be stored
    uint16_t direction;
};

FieldExit edit_field(GetField& field, uint16_t entry_action);

// Puts the cursor of `field` back to its first edit position and shows it
// (the reset of READ's save flag, and Enter).
void field_cursor_home(GetField& field);

// Shows the cursor again when the last field left it hidden below row 24
// (READ calls it on every way out).
void field_cursor_release();

}  // namespace zam
