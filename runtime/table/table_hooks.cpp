#include "runtime/table/table_hooks.hpp"

namespace zam {

namespace {
void no_memo_file(WorkArea&) {}
}  // namespace

MemoFileFn memo_open_hook = no_memo_file;
MemoFileFn memo_close_hook = no_memo_file;

}  // namespace zam
