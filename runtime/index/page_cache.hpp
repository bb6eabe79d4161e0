#pragma once
// Index page cache: one per open index, created by set_index.
//
// Pages are read and written in buffers of several pages (three with the
// default cache_paragraphs of 1024), each a movable arena block that the
// arena may take back at any allocation: its release routine writes it back
// first when changed.  A page is locked while a caller works on it
// (get_page .. release_page) so it cannot be taken back under the caller.
//
// States of a buffer (transitions name their function):
//   absent --get_page--> clean, locked --release_page--> clean
//   clean --mark_changed--> changed --write_back_all / reclaim--> clean|absent
//   any --discard_all--> absent (no write)   any --close_cache--> written, absent
// Invariants: directory entries are most recently used first; every buffer
// covers [start, start + buffer size) with start a multiple of the buffer
// size, so no page straddles two buffers; the end offset is the file length
// plus the pages appended since.
//
// Errors: 276 the cache block cannot hold one page; 286 an offset outside the
// file or not a page boundary (damaged tree); 294 a write-back wrote fewer
// bytes; 306 the arena takes back a block the cache does not know.
#include <cstdint>

namespace zam {

struct IndexControlBlock;
struct PageCache;

// Creates the cache over the control block's open file (end offset = file
// length) and stores it in icb.page_cache.
void open_cache(IndexControlBlock& icb);

// The page at file offset `offset`, or a new page appended at the end of the
// file for FFFFFFFFh (then *new_offset receives its offset).  Locked until
// release_page.
std::uint8_t* get_page(IndexControlBlock& icb, std::uint32_t offset,
                       std::uint32_t* new_offset = nullptr);
void release_page(IndexControlBlock& icb, std::uint8_t* page);
void mark_changed(IndexControlBlock& icb, std::uint8_t* page);

// Unlocks every page still held (after a runtime error cut an operation
// short, or before the cache is dropped).
void release_all_pages(IndexControlBlock& icb);
// Shared mode: another program may have grown the file.
void cache_set_end_offset(IndexControlBlock& icb, std::uint32_t end);

// Writes every changed buffer, clears the flags.
void write_back_all(IndexControlBlock& icb);
// Frees every buffer without writing; the index loses its position.
void discard_all(IndexControlBlock& icb);
// write_back_all, free every buffer and the directory, close the file.
void close_cache(IndexControlBlock& icb);
// Counters of all caches since the start (benchmarks).
struct PageCacheStats {
  std::uint64_t gets = 0, buffers = 0, reads = 0, writes = 0, touches = 0, write_bytes = 0;
};
const PageCacheStats& page_cache_stats();

// The file's length as the cache sees it (pages appended included).
std::uint32_t cache_end_offset(const IndexControlBlock& icb);

}  // namespace zam
