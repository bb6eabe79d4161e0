#pragma once
// Opening and closing tables: USE, USE IN area, CLOSE.
//
// An open table is a TableDef whose work_area is set, with an entry (kind 1,
// close routine close_table_entry) in the close-at-exit registry of the core,
// so program end and CLOSE DATABASES (core's close_databases) close it.
#include <cstdint>

#include "runtime/table/table_def.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

// Copies up to 80 characters of `name` and a NUL into table.file_name.
void set_table_name(TableDef& table, const char* name);

// USE: opens table.file_name, or failing that file_name + ".dbf" (always
// appended), read/write, deny-read-write when settings.exclusive_on is 1,
// deny-none otherwise.  Sets lock_error := 0; when both opens fail with DOS
// code 5 or 32 that code goes to settings.lock_error and the table stays
// closed (no error).  Positions on record 1 (end of file when empty), makes
// the table current, binds the fields, opens the memo file when the version
// has bit 7 (memo_open_hook), registers the close routine.
// Errors: 289 already open; 302 cannot open (other codes); 256 header short;
// 257 not a dBASE III table, descriptor area cut short, no 0Dh terminator, or
// lengths absurd for the file; 290/291 binding; 276 record too long for the
// cache; 263 registry full; DOS codes of reads (raising gate).
// Returns 0.
int use_table(TableDef& table);

// USE in the current area: closes the table recorded in
// settings.area_slots[current_area - 1] (if any), then use_table, and records
// `table` in that slot.
int use_in_area(TableDef& table);

// Closes the table: releases its lock, flushes the record, closes its indexes
// (index_close_hook), writes back and frees the cache, takes a foreign header
// change (shared), writes the header, leaves the registry, closes the files,
// unbinds and frees the work area.  Errors of the file closes are ignored.
// 261 when the table is not open.
void close_table(TableDef& table);

// The close routine registered for every open table (object = TableDef*).
void close_table_entry(void* table);

// The flushing variant of close: the record, the indexes (index_flush_hook),
// changed cache blocks and the header reach the file; the table stays open.
void flush_table(TableDef& table);

// DOS open mode of a table file under the current settings (92h exclusive,
// C2h shared: read/write, not inherited); PACK reopens with it.
std::uint8_t table_open_mode();

}  // namespace zam
