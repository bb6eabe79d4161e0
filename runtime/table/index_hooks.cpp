#include "runtime/table/index_hooks.hpp"

namespace zam {

namespace {

// The do-nothing routines: answers as natural order would give them.
IndexSkipResult no_skip(WorkArea& a, TableDef&, std::int32_t n) {
    IndexSkipResult r;
    r.recno = a.recno;
    r.reached = 0;
    return r;
}
void no_area_op(WorkArea&) {}
std::uint32_t natural_top(WorkArea&) { return 1; }
std::uint32_t natural_bottom(WorkArea& a) { return a.header.record_count; }
void no_table_op(TableDef&) {}
void no_order(TableDef&, std::uint16_t) {}

}  // namespace

IndexSkipFn index_skip_hook = no_skip;
IndexAreaFn index_goto_hook = no_area_op;
IndexRecnoFn index_top_hook = natural_top;
IndexRecnoFn index_bottom_hook = natural_bottom;
IndexAreaFn index_after_write_hook = no_area_op;
IndexTableFn index_before_change_hook = no_table_op;
IndexTableFn index_append_hook = no_table_op;
IndexTableFn index_close_hook = no_table_op;
IndexTableFn index_flush_hook = no_table_op;
IndexOrderFn index_order_hook = no_order;
IndexTableFn index_rebuild_hook = no_table_op;

void reset_index_hooks() {
    index_skip_hook = no_skip;
    index_goto_hook = no_area_op;
    index_top_hook = natural_top;
    index_bottom_hook = natural_bottom;
    index_after_write_hook = no_area_op;
    index_before_change_hook = no_table_op;
    index_append_hook = no_table_op;
    index_close_hook = no_table_op;
    index_flush_hook = no_table_op;
    index_order_hook = no_order;
    index_rebuild_hook = no_table_op;
}

}  // namespace zam
