#pragma once
// The table engine's seams for the memo module.
//
// use_table calls memo_open_hook (step "open the memo file") after binding
// when the version byte has bit 7 set; the memo module's open_memo_file
// stores the memo file's handle in area.memo_handle (a DOS failure is a
// runtime error with the DOS code).  close_table calls memo_close_hook just
// before it closes the files, then closes memo_handle itself when it is not
// 0 (errors ignored).  Defaults do nothing: without the memo module a memo
// table opens with memo_handle 0.
#include "runtime/table/work_area.hpp"

namespace zam {

using MemoFileFn = void (*)(WorkArea& area);

extern MemoFileFn memo_open_hook;
extern MemoFileFn memo_close_hook;

}  // namespace zam
