#pragma once
// The table engine's hook slots for the index engine.  Each starts as a
// routine that does nothing (top/bottom/skip answer as natural order would);
// the index engine's initialiser stores its own routines.  The table engine
// calls them as stated; without the index engine they are never reached
// with an index open.
#include <cstdint>

#include "runtime/table/table_def.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

// Result of a move in index order.
struct IndexSkipResult {
    std::uint16_t reached = 0;          // 1 when a record was reached
    std::uint32_t recno = kNoRecord;    // new record number; kNoRecord past the end
};

using IndexSkipFn = IndexSkipResult (*)(WorkArea& area, TableDef& table, std::int32_t n);
using IndexAreaFn = void (*)(WorkArea& area);
using IndexRecnoFn = std::uint32_t (*)(WorkArea& area);
using IndexTableFn = void (*)(TableDef& table);
using IndexOrderFn = void (*)(TableDef& table, std::uint16_t order);

// skip_records with order != 0: moves n entries in index order (may set bof).
extern IndexSkipFn index_skip_hook;
// go_record with index_count != 0: every open index forgets its position.
extern IndexAreaFn index_goto_hook;
// go_top / go_bottom with order != 0: first / last record in index order.
extern IndexRecnoFn index_top_hook;
extern IndexRecnoFn index_bottom_hook;
// flush_record with index_count != 0, after the record was written back:
// re-file the keys of the current record (recno of the area).
extern IndexAreaFn index_after_write_hook;
// before_change: remember the keys of the current record.
extern IndexTableFn index_before_change_hook;
// append_blank: forget the remembered keys (the new record's keys are filed
// by index_after_write_hook when it is written back).
extern IndexTableFn index_append_hook;
// close_table: close every index of the table.
extern IndexTableFn index_close_hook;
// flush_table: write every changed index page, nothing closed.
extern IndexTableFn index_flush_hook;

// Two more slots for PACK (create/pack module), filled by the index engine:
// set_order(table, n), and rebuilding every open index of the table.
extern IndexOrderFn index_order_hook;
extern IndexTableFn index_rebuild_hook;

// Puts every slot back to its do-nothing default (tests).
void reset_index_hooks();

}  // namespace zam
