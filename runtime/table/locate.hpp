#pragma once
// LOCATE and CONTINUE.
//
// A translated LOCATE FOR cond is a search object in the issuing procedure;
// its condition is a lambda that captures the procedure's variables:
//
//   zam::LocateSearch search(book, [&] { return std::strcmp(city.value, wanted) == 0; });
//   ...                         // settings.found_flag tells FOUND()
//   zam::continue_search(book); // CONTINUE: next match, same variables
//
// Construction runs the search (GO TOP; until end_of_scope: test, SKIP 1) and
// stores its skip step as the table's continuation; destruction at the end of
// the procedure removes it again, so a CONTINUE after the procedure returned
// does nothing instead of running a dead frame.  Report and label engines use
// the same continuation slot through set_continuation.
#include <cstdint>
#include <utility>

#include "runtime/core/settings.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/table_def.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

// Stores `fn` and `frame` as the table's continuation (261 when not open).
void set_continuation(TableDef& table, ContinuationFn fn, void* frame);
// Removes the continuation if it still is `frame`'s; nothing when the table
// is closed.
void clear_continuation(TableDef& table, void* frame);
// CONTINUE: calls the stored continuation with its frame; nothing when none.
void continue_search(TableDef& table);

template <class Condition>
class LocateSearch {
public:
    LocateSearch(TableDef& table, Condition condition)
        : table_(table), condition_(std::move(condition)) {
        go_top(table_);
        scan();
        set_continuation(table_, &LocateSearch::resume, this);
    }
    ~LocateSearch() { clear_continuation(table_, this); }
    LocateSearch(const LocateSearch&) = delete;
    LocateSearch& operator=(const LocateSearch&) = delete;

private:
    void scan() {
        for (;;) {
            if (end_of_scope(table_)) {
                settings.found_flag = 0;
                return;
            }
            if (condition_()) {
                settings.found_flag = 1;
                return;
            }
            skip_records(table_, 1);
        }
    }
    static void resume(void* frame) {
        auto* self = static_cast<LocateSearch*>(frame);
        skip_records(self->table_, 1);
        self->scan();
    }

    TableDef& table_;
    Condition condition_;
};

}  // namespace zam
