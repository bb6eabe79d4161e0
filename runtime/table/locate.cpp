#include "runtime/table/locate.hpp"

namespace zam {

void set_continuation(TableDef& table, ContinuationFn fn, void* frame) {
    WorkArea& a = work_area_of(table);
    a.continuation = fn;
    a.continuation_frame = frame;
}

void clear_continuation(TableDef& table, void* frame) {
    if (table.work_area == nullptr) return;
    WorkArea& a = *table.work_area;
    if (a.continuation_frame != frame) return;
    a.continuation = nullptr;
    a.continuation_frame = nullptr;
}

void continue_search(TableDef& table) {
    WorkArea& a = work_area_of(table);
    if (a.continuation != nullptr) a.continuation(a.continuation_frame);
}

}  // namespace zam
