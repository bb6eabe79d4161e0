// APPEND BLANK, DELETE, RECALL and the before-change notice.
#include "runtime/table/record_update.hpp"

#include <cstring>

#include "runtime/core/settings.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/table_header.hpp"
#include "runtime/table/table_lock.hpp"

namespace zam {

void append_blank(TableDef& t) {
    WorkArea& a = work_area_of(t);
    flush_record(a);
    // Holding the file lock already keeps every other program away from the
    // header byte (the file region covers it).  Taking the header byte again
    // on the same handle would merge into the file lock, and giving up the
    // file lock for the new record's lock would then drop the header's
    // protection before the new count is written; so under a file lock the
    // record and header are written first and the record lock comes last.
    const bool file_locked = a.shared == 1 && a.lock_offset == kLockBase;
    if (a.shared == 1) {
        if (!file_locked && !lock_header(a)) return;
        reread_header(a);
    }
    if (a.header.record_count == 0xFFFFFFFEu) {
        // One more would make the count collide with the end-of-file mark.
        if (a.shared == 1 && !file_locked) unlock_header(a);
        return;
    }
    a.header.record_count += 1;
    a.recno = a.header.record_count;
    put_u32(a.header_snapshot + 4, a.header.record_count);
    a.bof = 0;
    // The position lies past the end of the file: the record reads as blanks
    // (a 1Ah another program left there counts as missing data too).
    RecordRef rec = current_record(a);
    if (rec.bytes != nullptr) {
        std::memset(rec.bytes, ' ', a.header.record_length);
        mark_record_changed(a);
    }
    index_append_hook(t);
    a.record_dirty = 1;
    if (file_locked) {
        flush_record(a);
        write_header_checked(a);
        lock_record(&t);
    } else if (a.shared == 1) {
        lock_record(&t);
        // The lock re-read the record from the file, where it does not exist
        // yet; whatever bytes a damaged file has there, the new record is blank.
        RecordRef fresh = current_record(a);
        if (fresh.bytes != nullptr) std::memset(fresh.bytes, ' ', a.header.record_length);
        unlock_header(a);
    }
}

void delete_record(TableDef& t) {
    if (eof(&t) == 1) return;
    WorkArea& a = work_area_of(t);
    before_change(t);
    a.record_dirty = 1;
    RecordRef rec = current_record(a);
    if (rec.bytes == nullptr) return;
    rec.bytes[0] = kRecordDeleted;
    mark_record_changed(a);
}

void recall_record(TableDef& t) {
    before_change(t);
    if (eof(&t) == 1) return;
    WorkArea& a = work_area_of(t);
    a.record_dirty = 1;
    RecordRef rec = current_record(a);
    if (rec.bytes == nullptr) return;
    rec.bytes[0] = kRecordKept;
    mark_record_changed(a);
}

void before_change(TableDef& t) {
    work_area_of(t);
    index_before_change_hook(t);
}

}  // namespace zam
