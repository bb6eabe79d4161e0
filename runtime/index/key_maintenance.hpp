#pragma once
// Key maintenance: every open index follows the changes of a record.
//
// The table engine calls, through its hooks:
//   save_keys          before the first change of a clean record: for every
//                      open index locate the current record's entry and keep
//                      its key in the descriptor's saved_key;
//   forget_saved_keys  at APPEND BLANK: no saved key, no position;
//   update_keys        after a changed record was written back: for every open
//                      index (last opened first) whose key changed, remove the
//                      old entry and insert the new one (splitting full pages,
//                      growing a new root), under the unique rule.
// save_keys and forget_saved_keys do nothing while record_dirty is already 1;
// update_keys does nothing unless record_dirty is 1 and an index is open.
//
// Unique index: a new key that another record already has removes the
// record's entry and inserts none.  Deletion never merges pages or lowers
// separators.  Errors: 286 damaged tree / page not in its parent; 294 a page
// write-back wrote fewer bytes; DOS errors of the raising gate.
namespace zam {

struct TableDef;
struct WorkArea;

void save_keys(TableDef& table);
void forget_saved_keys(TableDef& table);
void update_keys(WorkArea& area);

}  // namespace zam
