#pragma once
// The index module's start-up.  Its initialiser (priority 7) fills the nine
// index hook slots of the table engine, and its two PACK slots:
//   index_skip_hook -> index_skip           index_goto_hook -> invalidate_positions
//   index_top_hook -> index_go_top          index_bottom_hook -> index_go_bottom
//   index_after_write_hook -> update_keys   index_before_change_hook -> save_keys
//   index_append_hook -> forget_saved_keys  index_flush_hook -> flush_indexes
//   index_close_hook -> close_indexes
//   index_order_hook -> set_order           index_rebuild_hook -> reindex
// A program lists the record in its initialiser table:
//   zam::InitRecord init_table[] = {..., zam::index_init_record, ...};
// or {zam::init_signature, 7, zam::index_init}.
#include "runtime/core/startup.hpp"

namespace zam {

inline constexpr std::uint16_t index_init_priority = 7;

void index_init();

inline constexpr InitRecord index_init_record{init_signature, index_init_priority, index_init};

}  // namespace zam
