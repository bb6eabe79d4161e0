#pragma once
// Moving the record position: GO, GO TOP, GO BOTTOM, SKIP and the position
// tests.  Every move first flushes the current record (flush_record), so a
// change is never lost by moving away.  With a controlling index (order != 0)
// the order comes from the index engine's hooks (index_hooks.hpp).
//
// Positions: recno 1..record_count; kNoRecord = end of file.  `bof` is set
// when a backward move ran into the top.  An empty table is at end of file.
// Record numbers and counts are 32-bit unsigned throughout.
//
// All operations reach the work area through work_area_of (261 when the
// table is not open).  A null table argument means settings.current_table.
#include <cstdint>

#include "runtime/table/table_def.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

// GO n: n in 1..record_count positions there; record_count + 1 gives end of
// file; 0 or larger: runtime error 284.  Clears bof; tells the indexes
// (index_goto_hook) when any is open.  No deletion or filter rule.
void go_record(TableDef& table, std::uint32_t n);

// GO TOP / GO BOTTOM: first / last record in the current order, then the
// nearest visible one (deleted_on, filter); end of file when none is.
void go_top(TableDef& table);
void go_bottom(TableDef& table);

// SKIP n (signed): with deleted_on or a filter, step-wise over visible
// records; past the end gives end of file; before record 1 stays on the
// first visible record with bof 1.  From end of file a negative n starts at
// the last record.
void skip_records(TableDef& table, std::int32_t n);

// 1 when the current record passes the filter (asked first) and, with
// deleted_on 1, is not flagged deleted.
std::uint16_t record_visible(WorkArea& area, TableDef& table);

// BOF(): 1 when record_count is 0, else the bof flag.
std::uint16_t bof_of(TableDef* table = nullptr);
// EOF(): in a shared table first re-reads header bytes 0-11; then 1 when
// record_count is 0 or at end of file.
std::uint16_t eof(TableDef* table = nullptr);
// 1 when bof is set, record_count is 0 or at end of file (LOCATE scope end).
std::uint16_t end_of_scope(TableDef& table);
// DELETED(): 1 when there is a current record flagged "*".
std::uint16_t deleted(TableDef* table = nullptr);
// RECNO(): recno, or record_count + 1 at end of file.
std::uint32_t recno_of(TableDef* table = nullptr);
// RECCOUNT(): the live record count.
std::uint32_t record_count_of(TableDef* table = nullptr);

}  // namespace zam
