#pragma once
// The memo editor: a memo field's text edited on the screen, full-screen
// (READ's Ctrl-Home on a memo field) or inside a rectangle (programs).
//
// memo_edit_field(field): the full-screen form.  The whole screen and the
//   console cursor are saved and the screen cleared; row 0 is the header
//   "Edit: " and the field's name (and the row of messages and prompts);
//   with memo_help_on 1 rows 1-7 hold the key panel and the text is on rows
//   8-23, else on rows 1-23 (F1 toggles).  The status line is held
//   (status_hold 1) for the whole call, since its row lies inside the
//   text; at the end the screen, the cursor and status_hold come back.
// memo_edit_window(field, top, left, bottom, right, view_only): the text in
//   the rectangle; with status_on 1 its last row is the message row,
//   otherwise the row below it.  view_only 1 shows the text and returns.
//
// Both: memo_allocate + memo_load in line form (runtime/table/memo_buffer.hpp),
// edit, memo_save when the user saves (^W, Ctrl-End) a changed text (the
// record's block number changes when the memo moves to the end of the file),
// memo_free at the end, saved or not.  Esc asks "Edit abbrechen (J/N)? "
// after changes (not in the window form with status_on 0, where changes
// are dropped at once).  Keys and actions: memo_actions.cpp; ^K F/L/R/W:
// memo_commands.cpp.
//
// Limits: lines of at most 255 characters (longer lines of a stored memo
// or of a file read with ^K R are broken after 255 characters where the
// capacity allows it); the text with its final zero byte fits the buffer's
// capacity (settings.memo_capacity when the buffer was allocated), so a
// saved memo always loads again.
//
// Errors: 303 when joining two lines would give more than 255 characters;
// those of the memo module (266 for a stored memo larger than the capacity,
// DOS codes, 273 without memory); a field that is not an M field is ignored.
#include <cstdint>

#include "runtime/core/startup.hpp"
#include "runtime/table/field_binding.hpp"

namespace zam {

void memo_edit_window(MemoField& field, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                      std::uint16_t right, std::uint16_t view_only);

// The READ hook's form: `field` must be an M field (others are ignored).
void memo_edit_field(FieldBinding& field);

// The search text, kept from one search to the next (and between calls).
const char* memo_search_text();

// Initialiser of the memo editor module: memo_get_edit_hook := memo_edit_field.
void memoedit_init();
inline constexpr std::uint16_t memoedit_init_priority = 7;
inline constexpr InitRecord memoedit_init_record{init_signature, memoedit_init_priority, memoedit_init};

}  // namespace zam
