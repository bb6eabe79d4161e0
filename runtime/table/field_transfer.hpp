#pragma once
// Moving values between field variables and the current record.
//
// A translated REPLACE of one field runs, in this order:
//   fetch_fields({&f}); check_field_lock(f); before_change(*f.table);
//   <assign f.value>; store_field(f);
// GET/READ saves an edited field the same way.
#include <initializer_list>

#include "runtime/table/field_binding.hpp"
#include "runtime/table/table_def.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

// Stores `area` in table.work_area and binds every field by name: a binding
// matches the first descriptor whose name equals it over name_length
// characters (A-Z folded to a-z on both sides, nothing else) and ends right
// after (next byte NUL or blank); record_offset := the field's position,
// flag bit 0 cleared.  Not found: runtime error 291; found with another width:
// 290; with settings.ignore_missing_fields = 1 both leave the binding unbound.
// The type letter is not compared.  Called by use_table.
void bind_fields(TableDef& table, WorkArea& area);

// Fills each field variable from the current record of its own table.
// 261 when a field's table is not open; 264 for an unbound field; a field
// held by a GET (flag bit 2) is skipped.  At end of file (allow_no_record 1)
// this and every later field of the list not unbound and not held is cleared
// (empty text, empty date, number 0, memo block 0) and nothing else happens.
void fetch_fields(std::initializer_list<FieldBinding*> fields);
void fetch_fields(FieldBinding* const* fields, std::size_t count);

// Writes the variable into the current record: sets `modified` and
// `record_dirty` (also at end of file, where nothing is written), marks the
// cache block changed.  Unbound or GET-held fields are not written, no error.
// 261 when the table is not open; 297 when a number does not fit the width.
void store_field(FieldBinding& field);

// check_record_lock for the field's table: on a shared table, runtime error
// 316 unless the file lock or the lock of the current record is held.
void check_field_lock(FieldBinding& field);

}  // namespace zam
