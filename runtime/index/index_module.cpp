#include "runtime/index/index_module.hpp"

#include "runtime/index/index_build.hpp"
#include "runtime/index/index_navigation.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/key_maintenance.hpp"
#include "runtime/table/index_hooks.hpp"

namespace zam {

namespace {

void order_hook(TableDef& table, std::uint16_t n) { set_order(table, static_cast<std::int16_t>(n)); }

}  // namespace

void index_init() {
  index_skip_hook = index_skip;
  index_goto_hook = invalidate_positions;
  index_top_hook = index_go_top;
  index_bottom_hook = index_go_bottom;
  index_after_write_hook = update_keys;
  index_before_change_hook = save_keys;
  index_append_hook = forget_saved_keys;
  index_flush_hook = flush_indexes;
  index_close_hook = close_indexes;
  index_order_hook = order_hook;
  index_rebuild_hook = reindex;
}

}  // namespace zam
