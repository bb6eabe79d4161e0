#pragma once
// CREATE: writes a new, empty table file (and memo file) from a program's
// TableDef.  The table is not opened; the program USEs it afterwards.
#include "runtime/table/table_def.hpp"

namespace zam {

// Writes the empty table for `table`'s bindings under `name` (NUL-terminated,
// at most 80 characters; more are cut).
//   - With settings.safety_on 1 and a file of exactly `name` existing, asks
//     the replace question (confirm_replace); any answer but J/j ends CREATE
//     with nothing written and no error.
//   - The header is built in the work buffer, zero-filled: version 03h (83h
//     with an M binding), today's date (year - 1900, month, day), record
//     count 0, header length 32 * (bindings + 1) + 1, record length 1 + the
//     widths; one descriptor per binding in order (name in capitals,
//     NUL-padded to 11, type, width, decimals), then 0Dh.  No record and no
//     end-of-file byte follow.
//   - File name: `name` when its last path component has a dot, else
//     `name` + ".dbf".  An existing file is truncated.
//   - With an M binding, the memo file (memo_file.hpp naming) is created with
//     its block 0: next free block 1.
// Errors: DOS codes of create, write and close (raising gate); runtime error
// 294 when a write stores fewer bytes than asked (disk full).  (A definition too large
// for the work buffer is built in an arena block of its own.)
void create_table(TableDef& table, const char* name);

}  // namespace zam
