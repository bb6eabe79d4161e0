#pragma once
// Changing records: APPEND BLANK, DELETE, RECALL and the before-change
// notice.  Changes are made in the current record in memory (record_dirty,
// and the cache block's changed mark in block-cache mode); record_buffer
// writes them back.
#include "runtime/table/table_def.hpp"

namespace zam {

// APPEND BLANK: adds a blank record at the end and makes it current.
// Shared: under the header lock, re-reads the header (so other programs'
// appends count), appends, writes the record and the new count, releases the
// header lock and keeps the new record locked.  A refused header lock
// appends nothing (lock_error 33).  Exclusive: the count on disk follows at
// close (or PACK).  Does not set `modified`.  Calls index_append_hook.
void append_blank(TableDef& table);

// DELETE: flags the current record "*"; nothing at end of file.  Calls
// before_change first.  No lock check (an unlocked shared record re-reads
// from the file at the next access, so the flag is lost then).
void delete_record(TableDef& table);

// RECALL: before_change (also at end of file), then the flag back to blank.
void recall_record(TableDef& table);

// Calls index_before_change_hook: the index engine remembers the keys of the
// current record before it is changed.
void before_change(TableDef& table);

}  // namespace zam
