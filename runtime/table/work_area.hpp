#pragma once
// WorkArea: the runtime's state of one open table.  Allocated from the arena
// by use_table (fixed members plus header_length - 32 descriptor bytes in one
// block) and freed by close_table; owned by the table engine.  Other
// subsystems read its members; only the operations of this subsystem and the
// index engine's documented hooks change them.
#include <cstdint>

#include "runtime/table/dbf_format.hpp"
#include "runtime/table/table_def.hpp"

namespace zam {

struct IndexControlBlock;  // defined by the index engine

// Lock offsets (DOS region locks, far beyond any real file size).
inline constexpr std::uint32_t kLockBase = 1000000000u;  // file lock region and header byte
inline constexpr std::uint32_t kFileLockLength = 1000000000u;

// Filter: 1 when the current record passes; `frame` is what was stored.
using FilterFn = std::uint16_t (*)(void* frame);
// Continuation of LOCATE (see locate.hpp); `frame` is the issuing search.
using ContinuationFn = void (*)(void* frame);

inline constexpr unsigned kMaxIndexes = 7;
inline constexpr unsigned kPathSize = 85;  // up to 84 characters and a NUL

struct WorkArea {
    DbfHeader header;                 // the file's header; record_count is the live count
    std::uint16_t record_dirty = 0;   // current record changed, not yet flushed
    std::uint16_t cache_mode = 0;     // 1 block cache, 0 single record buffer
    std::uint16_t handle = 0;         // DOS handle of the table file
    std::uint32_t buffer_block = 0;   // arena block of the record buffer / cache directory; 0 none
    std::uint32_t lock_offset = 0;    // 0 none, kLockBase file lock, kLockBase + n record n
    std::uint16_t shared = 0;         // 1 opened for shared use
    std::uint16_t modified = 0;       // a field was stored; next header write dates the file
    std::uint32_t recno = 0;          // current record; kNoRecord = end of file
    std::uint8_t header_snapshot[kDbfSnapshotSize] = {};  // header bytes 0-11 as last read/written
    std::uint16_t memo_handle = 0;    // DOS handle of the memo file; 0 none
    void* buffer = nullptr;           // RecordBuffer or BlockCache (record_buffer.cpp)
    char path[kPathSize] = {};        // name under which the file was opened
    FilterFn filter_fn = nullptr;
    void* filter_frame = nullptr;
    std::uint16_t filter_on = 0;
    std::uint16_t bof = 0;
    std::uint16_t order = 0;          // controlling index, 1-based; 0 natural order
    std::uint16_t index_count = 0;    // open indexes, at most 7
    IndexControlBlock* indexes[kMaxIndexes] = {};
    TableDef* table = nullptr;        // the definition this work area belongs to
    std::uint32_t area_block = 0;     // arena block holding this WorkArea
    ContinuationFn continuation = nullptr;
    void* continuation_frame = nullptr;
    std::uint16_t exit_slot = 0;      // entry in the close-at-exit registry
    std::uint16_t descriptor_bytes = 0;  // header_length - 32
    std::uint8_t* descriptors = nullptr; // the descriptor array incl. its 0Dh (same block)
    // Block cache: the block of the last lookup, for the inline fast path of
    // current_record (record_buffer.hpp).  hot_head null = none; cleared
    // whenever that block leaves the cache, so it is never stale.
    char* hot_head = nullptr;         // the cache block (its changed mark at offset 0)
    std::uint32_t hot_first = 0;      // its first record number
    std::uint32_t hot_count = 0;      // records it holds
};

// The open work area of `table`.  Runtime error 261 when `table` is null (no
// table) or not open; 269 when the work area's version byte, bit 7 masked
// off, is not 03h.
WorkArea& work_area_of_checked(TableDef* table);
inline WorkArea& work_area_of(TableDef* table) {
    // The common case inline; every failure goes the checked way.
    if (table != nullptr && table->work_area != nullptr &&
        (table->work_area->header.version & 0x7F) == kDbfVersion)
        return *table->work_area;
    return work_area_of_checked(table);
}
inline WorkArea& work_area_of(TableDef& table) { return work_area_of(&table); }

// work_area_of(settings.current_table).
WorkArea& current_work_area();

// The definition for an optional table argument: `table`, or
// settings.current_table when it is null (which may itself be null).
TableDef* table_or_current(TableDef* table);

}  // namespace zam
