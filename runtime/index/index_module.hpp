#pragma once
// The index module's start-up: its InitRecord (priority 7) fills the nine
// index hook slots of the table engine with this engine's operations:
//   index_skip_hook -> index_skip         index_goto_hook -> invalidate_positions
//   index_top_hook -> index_go_top        index_bottom_hook -> index_go_bottom
//   index_after_write_hook -> update_keys index_before_change_hook -> save_keys
//   index_append_hook -> forget_saved_keys index_flush_hook -> flush_indexes
//   index_close_hook -> close_indexes
// A program that links the runtime's index module gets the record in its
// initialiser table; install_index_hooks does the same by hand (tests).
namespace zam {

void install_index_hooks();

}  // namespace zam
