// Record, file and header locks for shared use.
//
// Lock state of a work area (lock_offset):
//
//   none --lock_record (granted)--> record n (kLockBase + n)
//   none --lock_file (granted)----> file (kLockBase)
//   record/file --unlock, lock_record, lock_file, close_table--> none (first)
//   shared append_blank: ... --> record of the new record
//
// A refused lock leaves no lock (the earlier one was released first).  The
// header byte (kLockBase, 1) is taken only around a shared append and
// around closing; under a file lock the append needs no header lock (the
// file region covers the byte).
//
// Invariant: a change to the current record made under a lock reaches the
// file before that lock is given up (flush_if_locked, unlock), because the
// next lock re-reads the record.
#include "runtime/table/table_lock.hpp"

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/table_header.hpp"
#include "runtime/table/table_io.hpp"

namespace zam {

namespace {
constexpr std::uint16_t kLockViolation = 33;

// A change of the current record made under a lock that is about to be
// given up reaches the file first (a new lock re-reads the record).
void flush_if_locked(WorkArea& a) {
    if (a.record_dirty != 1 || a.lock_offset == 0) return;
    if (a.lock_offset == kLockBase || a.lock_offset == kLockBase + a.recno) flush_record(a);
}
}  // namespace

bool lock_region(std::uint16_t handle, std::uint32_t offset, std::uint32_t length) {
    settings.lock_error = 0;
    std::uint16_t code = table_io::lock_call(handle, offset, length, true);
    if (code == kLockViolation) {
        settings.lock_error = kLockViolation;
        if (settings.lock_error_hook != nullptr) settings.lock_error_hook();
        return false;
    }
    // Any other DOS error (no file-sharing support) counts as granted.
    return true;
}

void unlock_region(std::uint16_t handle, std::uint32_t offset, std::uint32_t length) {
    table_io::lock_call(handle, offset, length, false);
}

std::uint16_t lock_record(TableDef* t) {
    WorkArea& a = work_area_of(table_or_current(t));
    flush_if_locked(a);
    release_lock(a);
    if (a.recno == kNoRecord) return 0;
    if (a.recno > 0xFFFFFFFFu - kLockBase) return 0;  // no region for it in 32 bits
    if (!lock_region(a.handle, kLockBase + a.recno, 1)) return 0;
    // The lock is not recorded yet, so a shared single buffer reads afresh.
    current_record(a);
    a.lock_offset = kLockBase + a.recno;
    return settings.lock_error == 0 ? 1 : 0;
}

std::uint16_t lock_file(TableDef* t) {
    WorkArea& a = work_area_of(table_or_current(t));
    flush_if_locked(a);
    release_lock(a);
    if (!lock_region(a.handle, kLockBase, kFileLockLength)) return 0;
    a.lock_offset = kLockBase;
    return settings.lock_error == 0 ? 1 : 0;
}

void unlock(TableDef& t) {
    WorkArea& a = work_area_of(t);
    flush_record(a);
    release_lock(a);
}

void release_lock(WorkArea& a) {
    if (a.lock_offset == 0) return;
    if (a.lock_offset == kLockBase)
        unlock_region(a.handle, kLockBase, kFileLockLength);
    else
        unlock_region(a.handle, a.lock_offset, 1);
    a.lock_offset = 0;
}

bool lock_header(WorkArea& a) { return lock_region(a.handle, kLockBase, 1); }

void unlock_header(WorkArea& a) {
    flush_record(a);
    write_header_checked(a);
    unlock_region(a.handle, kLockBase, 1);
}

void check_shared_record_lock(WorkArea& a) {
    if (a.lock_offset == kLockBase) return;
    if (a.recno != kNoRecord && a.lock_offset == kLockBase + a.recno) return;
    runtime_error(316);
}

}  // namespace zam
