#pragma once
// Record buffering: where the current record's bytes live.
//
// Two modes (WorkArea::cache_mode):
//   block cache (1)   exclusive tables in natural order.  Records are read in
//                     aligned blocks of cache_paragraphs * 16 bytes (16 KB),
//                     kept in movable arena blocks; changes stay in memory
//                     until the arena takes the block back (its release
//                     routine writes it first) or flush_cache.
//   single buffer (0) shared tables, or a controlling index.  One record is
//                     held; a changed record is written by flush_record.  In a
//                     shared table an unlocked record is read from the file at
//                     every access.  An exclusive table reads records that
//                     come forwards a few apart through a read-ahead window
//                     and collects the records flush_record writes into it in
//                     that window, written with one write when the window
//                     goes (replaced, taken back by the arena, flush_cache,
//                     a mode change, free_record_buffer) or before any other
//                     transfer on the file (table_io::hold_writes).
// Opening starts with use_block_cache; shared tables switch to
// use_single_buffer at once; the index engine switches as its order changes.
#include <cstddef>
#include <cstdint>

#include "runtime/table/table_def.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

// The current record's bytes and how many consecutive records (itself
// included) follow in the same buffer, each record_length bytes on.
// bytes == nullptr: no current record (end of file, allow_no_record 1).
struct RecordRef {
    char* bytes = nullptr;
    std::uint32_t count = 0;
};

// The current record (record `recno`), read from the file as needed; bytes
// missing from the file read as blanks.  At end of file: no record when
// settings.allow_no_record is 1, else runtime error 285.  The reference is
// valid only until the next arena request: use it at once.  DOS errors of
// reads are runtime errors (raising gate).
RecordRef current_record_lookup(WorkArea& area);
inline constexpr std::size_t kCacheBlockHead = 6;  // changed mark (2), directory block (4)
inline RecordRef current_record(WorkArea& area) {
    // Fast path: the record lies in the block of the last lookup.
    const std::uint32_t k = area.recno - area.hot_first;
    if (area.hot_head != nullptr && area.recno >= area.hot_first && k < area.hot_count &&
        area.recno != kNoRecord)
        return {area.hot_head + kCacheBlockHead + std::size_t{k} * area.header.record_length,
                area.hot_count - k};
    return current_record_lookup(area);
}

// Block-cache mode: marks the block holding the current record changed.
// Single buffer: nothing.  Callers that change the record call this and set
// record_dirty.
void mark_record_changed_lookup(WorkArea& area);
inline void mark_record_changed(WorkArea& area) {
    if (area.hot_head != nullptr && area.recno >= area.hot_first &&
        area.recno - area.hot_first < area.hot_count && area.recno != kNoRecord) {
        area.hot_head[0] = 1;  // the 16-bit changed mark, little-endian 1
        area.hot_head[1] = 0;
        return;
    }
    mark_record_changed_lookup(area);
}

// If record_dirty: writes the current record back (single buffer, or into
// the changed span of an exclusive table's read-ahead window when it lies
// there; in block cache it already sits in its changed block), calls
// index_after_write_hook
// when indexes are open, clears record_dirty.  At end of file nothing is
// written and record_dirty stays set.  An unlocked record of a shared table
// is read again from the file and not written (its change is lost, as it is
// the program's to lock first; another program's locked change stays).
// A DOS failure of the write is the runtime error of its code, a short
// write (disk full) runtime error 294; record_dirty then stays set.
void flush_record(WorkArea& area);

// Switches to the block cache (flushing the record; frees a single buffer).
// Runtime error 276 when one record does not fit a cache block.
void use_block_cache(WorkArea& area);

// Switches to the single record buffer (flushing the record, writing back and
// freeing the cache); nothing when already in that mode.
void use_single_buffer(WorkArea& area);

// Writes back every changed cache block, in file order; with free_blocks 1
// also releases every block.  Single buffer: writes the read-ahead window's
// changed span (the window stays).  Returns 1 when anything was written.  A
// short write is runtime error 294.
std::uint16_t flush_cache(TableDef& table, std::uint16_t free_blocks);
std::uint16_t flush_cache(WorkArea& area, std::uint16_t free_blocks);

// Releases every cache block without writing it (PACK, after the file was
// replaced); a single buffer forgets the record it holds and drops its
// window unwritten.
void drop_cache(WorkArea& area);

// Frees the record buffer or cache directory (and the blocks, unwritten).
// Used by closing after everything was flushed.  A read-ahead window's
// changed span is written first (by then it has normally gone out with the
// header write already).
void free_record_buffer(WorkArea& area);

}  // namespace zam
