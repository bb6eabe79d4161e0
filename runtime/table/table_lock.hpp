#pragma once
// Locking for shared use (SET EXCLUSIVE OFF): DOS region locks far beyond the
// end of the file, so they never touch data:
//   record n     offset kLockBase + n, length 1
//   file         offset kLockBase, length kFileLockLength
//   header byte  offset kLockBase, length 1 (around shared appends, close)
// A work area holds at most one record or file lock (lock_offset).
// The locks live in the other processes' view only: on Linux they are
// open-file-description locks taken by the platform's DOS services.
#include <cstdint>

#include "runtime/table/table_def.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

// The DOS lock call: lock_error := 0; lock the region.  Refused with 33:
// lock_error := 33, lock_error_hook called if set, result false.  Any other
// DOS error counts as granted.  Used by the index engine too.
bool lock_region(std::uint16_t handle, std::uint32_t offset, std::uint32_t length);
// Unlocks the region; the DOS result is ignored.
void unlock_region(std::uint16_t handle, std::uint32_t offset, std::uint32_t length);

// RLOCK(): releases the held lock, then locks the current record and reads
// it afresh; 0 at end of file or when refused.  1 = granted.
std::uint16_t lock_record(TableDef* table = nullptr);
// FLOCK(): releases the held lock, then locks the whole file.  1 = granted.
std::uint16_t lock_file(TableDef* table = nullptr);
// UNLOCK: flush_record, then release_lock.
void unlock(TableDef& table);
// Releases the record or file lock held (same region); lock_offset := 0.
void release_lock(WorkArea& area);
// Locks the header byte; false when refused (lock_error 33).
bool lock_header(WorkArea& area);
// flush_record, write_header_checked, then unlocks the header byte.
void unlock_header(WorkArea& area);
// Shared tables: runtime error 316 unless the file lock or the lock of the
// current record is held.  Exclusive tables: nothing.
void check_shared_record_lock(WorkArea& area);
inline void check_record_lock(TableDef& table) {
    WorkArea& area = work_area_of(table);
    if (area.shared == 1) check_shared_record_lock(area);
}

}  // namespace zam
