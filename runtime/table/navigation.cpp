// GO, GO TOP, GO BOTTOM, SKIP and the position tests.
#include "runtime/table/navigation.hpp"

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/table_header.hpp"

namespace zam {

namespace {

bool at_end(const WorkArea& a) { return a.recno == kNoRecord; }

// flush_record's own first test, here so that a move off an unchanged
// record (every step of a loop that only reads) costs no call.
inline void flush_if_dirty(WorkArea& a) {
    if (a.record_dirty == 1) flush_record(a);
}

// table_or_current without the call: the position tests run once a record.
inline TableDef* named_or_current(TableDef* t) { return t != nullptr ? t : settings.current_table; }

// One natural-order step of s (+1/-1): false when it ran into the top or
// past the end (then bof or end of file is set).
bool natural_step(WorkArea& a, std::int32_t s) {
    if (s > 0) {
        if (at_end(a)) return false;
        if (a.recno >= a.header.record_count) {
            a.recno = kNoRecord;
            return false;
        }
        ++a.recno;
        return true;
    }
    if (at_end(a)) {
        a.recno = a.header.record_count;
        return true;
    }
    if (a.recno <= 1) {
        a.recno = 1;
        a.bof = 1;
        return false;
    }
    --a.recno;
    return true;
}

// One step in the current order; false when the move ran into the top or
// past the end.
bool step(WorkArea& a, TableDef& t, std::int32_t s) {
    if (a.order != 0) {
        IndexSkipResult r = index_skip_hook(a, t, s);
        a.recno = r.recno;
        if (r.reached == 0) {
            if (s < 0) a.bof = 1;
            return false;
        }
        return !at_end(a);
    }
    return natural_step(a, s);
}

void stepwise_skip(WorkArea& a, TableDef& t, std::int32_t n) {
    const std::int32_t s = n > 0 ? 1 : -1;
    for (;;) {
        if (!step(a, t, s)) break;
        if (record_visible(a, t)) {
            n -= s;
            if (n == 0) return;
        }
    }
    // Ran into the top on an invisible record: the first visible one below
    // it (or end of file), with bof set again.
    if (a.bof == 1 && !at_end(a) && !record_visible(a, t)) {
        skip_records(t, 1);
        a.bof = 1;
    }
}

}  // namespace

void go_record(TableDef& t, std::uint32_t n) {
    WorkArea& a = work_area_of(t);
    flush_record(a);
    a.bof = 0;
    if (n == 0 || (a.header.record_count != 0xFFFFFFFFu && n > a.header.record_count + 1)) {
        runtime_error(284);
        return;
    }
    a.recno = n <= a.header.record_count ? n : kNoRecord;
    if (a.index_count != 0) index_goto_hook(a);
}

void go_top(TableDef& t) {
    WorkArea& a = work_area_of(t);
    flush_record(a);
    a.bof = 0;
    if (a.header.record_count == 0) return;
    a.recno = a.order != 0 ? index_top_hook(a) : 1;
    if (!at_end(a) && !record_visible(a, t)) {
        skip_records(t, 1);
        a.bof = 0;
    }
}

void go_bottom(TableDef& t) {
    WorkArea& a = work_area_of(t);
    flush_record(a);
    a.bof = 0;
    if (a.header.record_count == 0) return;
    a.recno = a.order != 0 ? index_bottom_hook(a) : a.header.record_count;
    if (!at_end(a) && !record_visible(a, t)) skip_records(t, -1);
    // Every record invisible: the backward skip ran into the top and then
    // forward past the end, so the table ends at end of file.
}

void skip_records(TableDef& t, std::int32_t n) {
    WorkArea& a = work_area_of(t);
    flush_if_dirty(a);
    // SKIP in natural order to a next record there is, every record
    // visible: the step of each pass over the table (an index build's
    // keys, a loop up to EOF()).
    if (n == 1 && a.order == 0 && a.filter_on != 1 && settings.deleted_on != 1 && !at_end(a) &&
        a.recno < a.header.record_count) {
        a.bof = 0;
        ++a.recno;
        return;
    }
    if (a.header.record_count == 0) return;
    a.bof = 0;
    if (at_end(a)) {
        if (n >= 0) return;
        go_bottom(t);
        n += 1;
        if (n == 0) return;
    }
    if (n == 0) return;
    if (settings.deleted_on == 1 || a.filter_on == 1) {
        stepwise_skip(a, t, n);
        return;
    }
    if (a.order != 0) {
        IndexSkipResult r = index_skip_hook(a, t, n);
        a.recno = r.recno;
        return;
    }
    // Natural order in 64 bits: no count or record number can wrap.
    const std::int64_t target = std::int64_t{a.recno} + n;
    if (target <= 0) {
        a.recno = 1;
        a.bof = 1;
    } else if (target > std::int64_t{a.header.record_count}) {
        a.recno = kNoRecord;
    } else {
        a.recno = static_cast<std::uint32_t>(target);
    }
}

std::uint16_t record_visible(WorkArea& a, TableDef& t) {
    if (a.filter_on == 1 && (a.filter_fn == nullptr || a.filter_fn(a.filter_frame) != 1)) return 0;
    if (settings.deleted_on == 1) {
        RecordRef rec = current_record(a);
        if (rec.bytes != nullptr && rec.bytes[0] == kRecordDeleted) return 0;
    }
    return 1;
}

std::uint16_t bof_of(TableDef* t) {
    WorkArea& a = work_area_of(table_or_current(t));
    return a.header.record_count == 0 ? 1 : a.bof;
}

std::uint16_t eof(TableDef* t) {
    WorkArea& a = work_area_of(named_or_current(t));
    if (a.shared == 1) reread_header(a);
    return (a.header.record_count == 0 || at_end(a)) ? 1 : 0;
}

std::uint16_t end_of_scope(TableDef& t) {
    WorkArea& a = work_area_of(t);
    return (a.bof == 1 || a.header.record_count == 0 || at_end(a)) ? 1 : 0;
}

std::uint16_t deleted(TableDef* t) {
    WorkArea& a = work_area_of(table_or_current(t));
    if (at_end(a)) return 0;
    RecordRef rec = current_record(a);
    return (rec.bytes != nullptr && rec.bytes[0] == kRecordDeleted) ? 1 : 0;
}

std::uint32_t recno_of(TableDef* t) {
    WorkArea& a = work_area_of(named_or_current(t));
    return at_end(a) ? a.header.record_count + 1 : a.recno;
}

std::uint32_t record_count_of(TableDef* t) {
    return work_area_of(table_or_current(t)).header.record_count;
}

}  // namespace zam
