#pragma once
// READ: the full-screen editor over the GET list.
//
// read_gets(save):
//   1. settings.device_is_printer 1: runtime error 295.  Empty list: 0.
//   2. A READ procedure installed and READ not already running inside it:
//      the procedure is called instead; its result is READ's result.
//   3. Table fields are refreshed from their current records (fetch_fields)
//      and redrawn; while READ runs they are held (binding flag bit 2), so
//      fetch_fields and store_field leave them alone.
//   4. The idle routine of wait_key becomes the status line when status_on
//      is 1 and a READ procedure is installed, else the scoreboard; it stays
//      installed after READ.
//   5. From the first field with entry action 0: current_get := number; the
//      field is edited (field_editor.hpp) giving continue flag, store flag
//      and direction; a later visit enters with the direction that left the
//      previous field.
//   6. Store: the previous value is kept, the type's store routine builds the
//      new value and it is copied into the variable; a VALID procedure must
//      then return 1, else the old value is put back and the same field is
//      edited again with entry action 0.  An accepted table field is written:
//      fetch_fields, check_field_lock (316 on a shared table without lock),
//      before_change, the value, store_field.
//   7. Continue 0 ends: result 1 for direction 4 (PgUp), else 0.
//      Directions 2, 3, 5 go to the previous field (from the first: end,
//      result 1); all others to the next (after the last: end, result 0).
//   8. save 1: every field is reset (cursor home, flags edited, changed and
//      visited cleared) and the list kept; else clear_gets.
//   Returns 1 or 0.  LASTKEY() is the key that ended READ.
//
// Errors: 295 (printer device); the table engine's errors for table fields.
#include <cstdint>

#include "runtime/table/field_binding.hpp"

namespace zam {

struct GetField;

uint16_t read_gets(uint16_t save = 0);

// The READ procedure (nullptr removes it).  Its result becomes READ's.
using ReadProcedure = uint16_t (*)();
void set_read_procedure(ReadProcedure procedure);
ReadProcedure read_procedure();

// settings.current_get.
uint16_t current_get_number();

// Ctrl-Home on a memo field: the memo editor's entry point.  The memo
// editor's initialiser fills the slot; by default nothing happens.  It gets
// the field's binding (an M field whose value is its MemoValue); READ puts
// the cursor back and redraws the field afterwards.
using MemoGetEditHook = void (*)(FieldBinding& field);
extern MemoGetEditHook memo_get_edit_hook;

}  // namespace zam
