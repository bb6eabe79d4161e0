// Index page cache.
//
// Directory (fixed block): the cache's figures and `capacity` entries
// {buffer block, start offset, data}, of which `loaded` are in use, plus an
// open-addressing table from buffer number (start / buffer size) to entry, so
// that a lookup costs the same with three buffers as with thousands.  The
// arena decides which buffer to take back (least recently touched), so the
// entries themselves need no order.
//
// Buffer (movable block): BufferHead {changed flag, directory, one state per
// page}, then buffer_size bytes covering [start, start + buffer_size).  A
// buffer is read whole when it is loaded, in one transfer (a walk in key
// order then reads a third as often, and random work keeps a whole buffer's
// worth of pages in the memory it takes); a page appended at the end of the
// file starts as zeros and is not read.  Only changed pages are written back;
// the file's bytes come out the same.
//
// Invariants
//  - every entry i < loaded is in the table, and the table holds nothing else;
//  - end_offset is the file length plus the pages appended since; no offset at
//    or beyond it is read, and write-back never writes past it;
//  - a page handed out by get_page cannot be taken back until release_page.
//    The engine makes no arena request while it holds pages except the
//    buffer allocations of get_page itself, so the held buffers are locked
//    just around those allocations (locking on every page access would cost
//    two arena index updates each time).
// Transitions: get_page (absent -> loaded), reclaim (loaded -> absent, written
// first when changed), write_back_all (changed -> clean), discard_all and
// close_cache (all -> absent).
#include "runtime/index/page_cache.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/index/index_control_block.hpp"
#include "runtime/index/index_file_io.hpp"
#include "runtime/index/index_memory.hpp"

namespace zam {

// Page states inside a buffer.
constexpr std::uint8_t kPageAbsent = 0;   // not read yet
constexpr std::uint8_t kPageClean = 1;
constexpr std::uint8_t kPageChanged = 2;
constexpr std::uint8_t kPageNew = 3;      // appended, zeros, not in the file yet
constexpr std::uint32_t kMaxBufferPages = 256;

struct BufferHead {
  std::uint16_t changed;  // some page is kPageChanged
  std::uint32_t start;    // file offset of the first byte (finds the entry on reclaim)
  PageCache* directory;
  std::uint8_t state[kMaxBufferPages];
};
constexpr std::size_t kBufferHeadBytes = (sizeof(BufferHead) + 15) / 16 * 16;

struct CacheEntry {
  IndexBlock block;
  std::uint32_t start;
  std::uint8_t* data;  // the block's data: BufferHead, then the bytes
  std::uint32_t used;   // the cache's access clock at the last arena touch
  std::uint16_t stamp;  // the arena's use counter then
  std::uint32_t bufno;  // start / buffer size
  std::uint32_t last;   // the cache's access clock at the last access
  std::uint32_t absent;  // pages not read yet (mostly 0: then a hit need not
                         // look at the buffer's page states)
};
// A buffer used again is made the arena's youngest block (mem_touch) only
//  - when it has not been so for a while: at least this many accesses, and
//    the arena's use counter has gone on by half as many as the cache has
//    buffers (until then at most that many blocks can have become younger:
//    it is still in the younger half of the arena), so a hot root or branch
//    page does not pay for an arena update on every SEEK or key change;
//  - and when its previous use was recent (within twice as many accesses as
//    the cache has buffers): a buffer met again only after a long time, as
//    the leaves are by random key changes over a large index, is no more
//    likely to be used soon than any other, and renewing it would cost an
//    arena update per page without saving a read.  Used again soon after,
//    it is renewed then.
constexpr std::uint32_t kTouchInterval = 32;

// A page handed out and not yet released.
struct HeldPage {
  std::uint8_t* page;
  std::uint8_t* data;
  IndexBlock block;
};
constexpr std::uint32_t kMaxHeld = 64;

struct PageCache {
  HeldPage held[kMaxHeld];
  std::uint32_t held_count;
  std::uint16_t block_paragraphs;
  std::uint32_t buffer_size;
  std::uint32_t loaded;
  std::uint16_t handle;
  std::uint32_t end_offset;
  IndexControlBlock* icb;
  IndexBlock own_block;
  std::uint32_t capacity;     // entries
  std::uint32_t table_size;   // slots, a power of two >= 2 * capacity
  IndexBlock last_touched;    // the arena's use stamp is renewed on a change only
  std::uint32_t clock;        // page accesses
  CacheEntry* entries;
  std::uint32_t* table;       // entry index + 1, 0 = empty
};

PageCacheStats cache_stats;
const PageCacheStats& page_cache_stats() { return cache_stats; }

namespace {

// Handed out when runtime_error returns (a report is already running, so the
// program is ending): an empty leaf that no caller can write to the file.
std::uint8_t dead_page[kIndexPageSize];

std::uint8_t* dead() {
  std::memset(dead_page, 0, sizeof dead_page);
  ix_put16(dead_page, kLeafPage);
  return dead_page;
}

std::uint32_t hash_slot(const PageCache& c, std::uint32_t bufno) {
  return (bufno * 2654435761u) & (c.table_size - 1);
}

// Entry index holding buffer number `bufno`, or -1.
long find_entry(const PageCache& c, std::uint32_t bufno) {
  for (std::uint32_t s = hash_slot(c, bufno);; s = (s + 1) & (c.table_size - 1)) {
    std::uint32_t v = c.table[s];
    if (v == 0) return -1;
    if (c.entries[v - 1].bufno == bufno) return static_cast<long>(v - 1);
  }
}

void table_insert(PageCache& c, std::uint32_t bufno, std::uint32_t entry) {
  std::uint32_t s = hash_slot(c, bufno);
  while (c.table[s] != 0) s = (s + 1) & (c.table_size - 1);
  c.table[s] = entry + 1;
}

// Removes the slot of `bufno`, closing the gap (linear-probing deletion).
void table_remove(PageCache& c, std::uint32_t bufno) {
  std::uint32_t mask = c.table_size - 1;
  std::uint32_t s = hash_slot(c, bufno);
  while (c.table[s] != 0 && c.entries[c.table[s] - 1].bufno != bufno) s = (s + 1) & mask;
  if (c.table[s] == 0) return;
  std::uint32_t hole = s;
  for (std::uint32_t j = (hole + 1) & mask; c.table[j] != 0; j = (j + 1) & mask) {
    std::uint32_t home = hash_slot(c, c.entries[c.table[j] - 1].bufno);
    // Move j into the hole unless its home lies cyclically in (hole, j].
    bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (!stays) {
      c.table[hole] = c.table[j];
      hole = j;
    }
  }
  c.table[hole] = 0;
}

// Repoints the table slot of entry `from` to `to` (after moving an entry).
void table_repoint(PageCache& c, std::uint32_t from, std::uint32_t to) {
  std::uint32_t bufno = c.entries[to].bufno;
  for (std::uint32_t s = hash_slot(c, bufno);; s = (s + 1) & (c.table_size - 1)) {
    if (c.table[s] == from + 1) {
      c.table[s] = to + 1;
      return;
    }
  }
}

// The header page's root offset and change counter live in the control block
// between writes; a buffer holding them carries the control block's values
// to the file, so a stale copy can never set the counter back.
void patch_header(PageCache& c, std::uint8_t* bytes) {
  ix_put32(bytes + 0x08, c.icb->header.root_offset);
  ix_put16(bytes + 0x18, c.icb->header.change_counter);
  std::memcpy(c.icb->header_copy + 0x08, bytes + 0x08, 4);
  std::memcpy(c.icb->header_copy + 0x18, bytes + 0x18, 2);
}

// Writing back.  Changed pages go out in runs: neighbouring changed pages,
// also across neighbouring buffers, in one transfer; an index that is not
// shared also carries up to two clean pages between two changed ones (their
// bytes are the file's), so scattered changes cost fewer transfers.  At a
// flush or close every changed buffer goes out at once, in file order.  A
// buffer the arena takes back is written alone: writing its changed
// neighbours early as well was tried, and most of them changed again before
// they were taken back, so the bytes written doubled.  A page is written
// only while it lies inside the end offset.
constexpr std::uint32_t kMaxRunPages = 64;  // one transfer at most (256 KB)
constexpr std::uint32_t kMaxCleanGap = 2;   // clean pages carried between changes

// A run spanning several buffers is gathered here, since the buffers are
// separate arena blocks.
std::uint8_t staging[kMaxRunPages * kIndexPageSize];

struct PageRun {
  PageCache& c;
  std::uint8_t* page[kMaxRunPages];
  std::uint32_t from = 0;     // file offset of page[0]
  std::uint32_t count = 0;    // pages gathered
  std::uint32_t changed = 0;  // pages up to and including the last changed one

  explicit PageRun(PageCache& cache) : c(cache) {}

  void flush() {
    const std::uint32_t n = changed;
    if (n > 0) {
      if (from == 0) patch_header(c, page[0]);
      const std::uint8_t* src = page[0];
      for (std::uint32_t i = 1; i < n; ++i) {
        if (page[i] == page[0] + i * kIndexPageSize) continue;
        for (std::uint32_t j = 0; j < n; ++j) std::memcpy(staging + j * kIndexPageSize, page[j], kIndexPageSize);
        src = staging;
        break;
      }
      const std::uint32_t bytes = n * kIndexPageSize;
      ++cache_stats.writes;
      cache_stats.write_bytes += bytes;
      if (index_file_write(c.handle, from, src, bytes) != bytes) runtime_error(294);
    }
    count = changed = 0;
  }

  // Offers the page at file offset `at`; `state` is its state before.
  void add(std::uint32_t at, std::uint8_t* p, std::uint8_t state, std::uint32_t clean_gap) {
    if (count > 0 && (at != from + count * kIndexPageSize || count == kMaxRunPages)) flush();
    if (state == kPageChanged) {
      if (count == 0) from = at;
      page[count++] = p;
      changed = count;
      return;
    }
    if (state == kPageClean && count > 0 && count - changed < clean_gap) {
      page[count++] = p;
      return;
    }
    flush();
  }
};

// Writes every changed page of the buffers `bufno[0 .. n-1]` (ascending,
// loaded) and marks them clean; `clean_gap` clean pages may join two runs.
void write_buffers(PageCache& c, const std::uint32_t* bufno, std::uint32_t n, std::uint32_t clean_gap) {
  PageRun run(c);
  const std::uint32_t pages = c.buffer_size / kIndexPageSize;
  for (std::uint32_t b = 0; b < n; ++b) {
    const long i = find_entry(c, bufno[b]);
    if (i < 0) continue;
    CacheEntry& e = c.entries[i];
    auto* head = reinterpret_cast<BufferHead*>(e.data);
    std::uint8_t* bytes = e.data + kBufferHeadBytes;
    for (std::uint32_t k = 0; k < pages; ++k) {
      const std::uint32_t at = e.start + k * kIndexPageSize;
      const std::uint8_t state = head->state[k];
      if (state == kPageChanged) head->state[k] = kPageClean;
      if (at >= c.end_offset) {
        run.flush();
        continue;
      }
      run.add(at, bytes + k * kIndexPageSize, state, clean_gap);
    }
    head->changed = 0;
  }
  run.flush();
}

// The changed pages of one buffer (taken back by the arena); a clean page
// between two changed ones goes along rather than cost a second transfer.
void write_entry(PageCache& c, const CacheEntry& e) {
  write_buffers(c, &e.bufno, 1, c.icb->shared ? 0 : kMaxCleanGap);
}

// Reads page k of a buffer from the file (a short read at the end of the
// file leaves zeros).
void load_page(PageCache& c, CacheEntry& e, std::uint32_t k) {
  auto* head = reinterpret_cast<BufferHead*>(e.data);
  std::uint8_t* p = e.data + kBufferHeadBytes + k * kIndexPageSize;
  std::uint32_t from = e.start + k * kIndexPageSize;
  std::uint32_t got = 0;
  ++cache_stats.reads;
  if (from < c.end_offset) got = index_file_read(c.handle, from, p, kIndexPageSize);
  if (got < kIndexPageSize) std::memset(p + got, 0, kIndexPageSize - got);
  head->state[k] = kPageClean;
}

// Reads every page of a new buffer that lies inside the file in one
// transfer (a short read at the end of the file leaves zeros).
void load_buffer(PageCache& c, CacheEntry& e) {
  auto* head = reinterpret_cast<BufferHead*>(e.data);
  std::uint8_t* p = e.data + kBufferHeadBytes;
  if (e.start >= c.end_offset) return;
  std::uint32_t n = c.end_offset - e.start;
  if (n > c.buffer_size) n = c.buffer_size;
  ++cache_stats.reads;
  std::uint32_t got = index_file_read(c.handle, e.start, p, n);
  if (got < n) std::memset(p + got, 0, n - got);
  for (std::uint32_t k = 0; k < n / kIndexPageSize; ++k) head->state[k] = kPageClean;
  e.absent -= n / kIndexPageSize;
}

void remove_entry(PageCache& c, std::uint32_t i) {
  if (c.entries[i].block == c.last_touched) c.last_touched = 0;
  table_remove(c, c.entries[i].bufno);
  std::uint32_t last = c.loaded - 1;
  if (i != last) {
    c.entries[i] = c.entries[last];
    table_repoint(c, last, i);
  }
  --c.loaded;
}

// Release routine of every cache buffer: the arena takes the block back.
void reclaim_buffer(IndexBlock block) {
  void* data = index_block_data(block);
  auto* head = static_cast<BufferHead*>(data);
  PageCache* c = head->directory;
  if (c) {
    // The table finds the entry at once; arenas full of buffers made the
    // scan of every entry the cost of each take-back.
    const long found = find_entry(*c, head->start / c->buffer_size);
    if (found >= 0 && c->entries[found].data == data) {
      if (head->changed) write_entry(*c, c->entries[found]);
      remove_entry(*c, static_cast<std::uint32_t>(found));
      return;
    }
    for (std::uint32_t i = 0; i < c->loaded; ++i) {
      if (c->entries[i].data != data) continue;
      if (head->changed) write_entry(*c, c->entries[i]);
      remove_entry(*c, i);
      return;
    }
  }
  runtime_error(306);
}

long entry_of_page(const PageCache& c, const std::uint8_t* page) {
  for (std::uint32_t i = 0; i < c.loaded; ++i) {
    const std::uint8_t* b = c.entries[i].data + kBufferHeadBytes;
    if (page >= b && page < b + c.buffer_size) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

void open_cache(IndexControlBlock& icb) {
  std::uint16_t paragraphs = settings.cache_paragraphs;
  // The block's own header takes 12 bytes of its paragraphs.
  std::uint32_t usable = paragraphs * 16u > 12 ? paragraphs * 16u - 12 : 0;
  std::uint32_t buffer_size = usable / kIndexPageSize * kIndexPageSize;
  if (buffer_size == 0) runtime_error(276);
  // Room for every buffer that could exist at once: the arena's size over
  // a buffer's block (its data and its header paragraph).
  std::uint32_t capacity =
      static_cast<std::uint32_t>(index_arena_size() / (kBufferHeadBytes + buffer_size + 16)) + 2;
  std::uint32_t table_size = 1;
  while (table_size < 2 * capacity) table_size <<= 1;
  std::size_t bytes = sizeof(PageCache) + capacity * sizeof(CacheEntry) + table_size * sizeof(std::uint32_t);
  IndexBlock block = 0;
  auto* mem = static_cast<std::uint8_t*>(index_alloc_fixed(bytes, &block));
  std::memset(mem, 0, bytes);
  auto* c = reinterpret_cast<PageCache*>(mem);
  c->block_paragraphs = paragraphs;
  c->buffer_size = buffer_size;
  c->handle = static_cast<std::uint16_t>(icb.file_handle);
  std::uint32_t len = index_file_length(c->handle);
  c->end_offset = len / kIndexPageSize * kIndexPageSize;
  c->icb = &icb;
  c->own_block = block;
  c->capacity = capacity;
  c->table_size = table_size;
  c->entries = reinterpret_cast<CacheEntry*>(mem + sizeof(PageCache));
  c->table = reinterpret_cast<std::uint32_t*>(mem + sizeof(PageCache) + capacity * sizeof(CacheEntry));
  icb.page_cache = c;
  icb.file_pages = c->end_offset / kIndexPageSize;
}

std::uint32_t cache_end_offset(const IndexControlBlock& icb) { return icb.page_cache->end_offset; }

void cache_set_end_offset(IndexControlBlock& icb, std::uint32_t end) {
  icb.page_cache->end_offset = end / kIndexPageSize * kIndexPageSize;
  icb.file_pages = icb.page_cache->end_offset / kIndexPageSize;
}

std::uint8_t* get_page(IndexControlBlock& icb, std::uint32_t offset, std::uint32_t* new_offset) {
  PageCache& c = *icb.page_cache;
  bool fresh = false;
  if (offset == kEndRecord) {
    offset = c.end_offset;
    if (offset > 0xFFFFFFFFu - 2 * kIndexPageSize) {  // the file would pass 4 GB
      runtime_error(286);
      return dead();
    }
    c.end_offset += kIndexPageSize;
    icb.file_pages = c.end_offset / kIndexPageSize;
    fresh = true;
    if (new_offset) *new_offset = offset;
  } else if (offset % kIndexPageSize != 0 || offset >= c.end_offset) {
    // A page reference outside the file: the tree is damaged.  Never read or
    // grow the file there.
    runtime_error(286);
    return dead();
  }
  std::uint32_t bufno = offset / c.buffer_size;
  ++c.clock;
  ++cache_stats.gets;
  long i = find_entry(c, bufno);
  if (i < 0) {
    IndexBlock block = 0;
    ++cache_stats.buffers;
    for (std::uint32_t k = 0; k < c.held_count; ++k) index_block_lock(c.held[k].block);
    auto* data = static_cast<std::uint8_t*>(
        index_alloc_movable(kBufferHeadBytes + c.buffer_size, reclaim_buffer, &block));
    for (std::uint32_t k = 0; k < c.held_count; ++k) index_block_unlock(c.held[k].block);
    c.last_touched = block;
    // The allocation may have taken back buffers of this cache; it cannot
    // have taken one holding `bufno`, which was not loaded.
    auto* head = reinterpret_cast<BufferHead*>(data);
    head->changed = 0;
    head->directory = &c;
    head->start = bufno * c.buffer_size;
    std::memset(head->state, kPageAbsent, sizeof head->state);
    std::uint32_t start = bufno * c.buffer_size;
    if (c.loaded >= c.capacity) {
      runtime_error(306);
      return dead();
    }
    c.entries[c.loaded] = {block, start, data, c.clock, index_use_counter(),
                           bufno, c.clock, c.buffer_size / kIndexPageSize};
    table_insert(c, bufno, c.loaded);
    i = static_cast<long>(c.loaded++);
    if (!fresh) load_buffer(c, c.entries[i]);
  } else {
    CacheEntry& t = c.entries[i];
    const std::uint32_t since_touch = c.clock - t.used;
    const std::uint32_t since_use = c.clock - t.last;
    t.last = c.clock;
    if (t.block != c.last_touched && since_touch >= kTouchInterval && since_use <= 2 * c.loaded + kTouchInterval) {
      // Younger blocks since the last touch (the 16-bit counter goes round:
      // after that many accesses of this cache alone, renew in any case).
      const std::uint16_t now = index_use_counter();
      const std::uint32_t younger = static_cast<std::uint16_t>(now - t.stamp);
      std::uint32_t half = c.loaded / 2;
      if (half > 0x4000) half = 0x4000;
      if (younger >= half || since_touch >= 0x8000) {
        ++cache_stats.touches;
        index_block_touch(t.block);
        t.used = c.clock;
        t.stamp = index_use_counter();
      }
    }
    c.last_touched = t.block;
  }
  CacheEntry& e = c.entries[i];
  if (c.held_count >= kMaxHeld) {
    runtime_error(306);
    return dead();
  }
  std::uint32_t k = (offset - e.start) / kIndexPageSize;
  auto* head = reinterpret_cast<BufferHead*>(e.data);
  if (fresh) {
    // A new page is not read from the file: it starts as zeros.
    std::memset(e.data + kBufferHeadBytes + k * kIndexPageSize, 0, kIndexPageSize);
    if (head->state[k] == kPageAbsent) --e.absent;
    head->state[k] = kPageNew;
  } else if (e.absent != 0 && head->state[k] == kPageAbsent) {
    load_page(c, e, k);
    --e.absent;
  }
  std::uint8_t* page = e.data + kBufferHeadBytes + (offset - e.start);
  c.held[c.held_count++] = {page, e.data, e.block};
  return page;
}

void release_page(IndexControlBlock& icb, std::uint8_t* page) {
  // After a runtime error the program end may have closed the index before
  // the operation's frames unwind (tests): nothing is held any more.
  if (!page || page == dead_page || !icb.page_cache) return;
  PageCache& c = *icb.page_cache;
  for (std::uint32_t k = c.held_count; k-- > 0;) {
    if (c.held[k].page != page) continue;
    c.held[k] = c.held[--c.held_count];
    return;
  }
  runtime_error(306);
}

void mark_changed(IndexControlBlock& icb, std::uint8_t* page) {
  if (page == dead_page || !icb.page_cache) return;
  PageCache& c = *icb.page_cache;
  for (std::uint32_t k = c.held_count; k-- > 0;) {
    if (c.held[k].page != page) continue;
    auto* head = reinterpret_cast<BufferHead*>(c.held[k].data);
    head->changed = 1;
    head->state[(page - (c.held[k].data + kBufferHeadBytes)) / kIndexPageSize] = kPageChanged;
    return;
  }
  long i = entry_of_page(c, page);
  if (i < 0) {
    runtime_error(306);
    return;
  }
  auto* head = reinterpret_cast<BufferHead*>(c.entries[i].data);
  head->changed = 1;
  head->state[(page - (c.entries[i].data + kBufferHeadBytes)) / kIndexPageSize] = kPageChanged;
}

void release_all_pages(IndexControlBlock& icb) {
  PageCache& c = *icb.page_cache;
  c.held_count = 0;
}

void write_back_all(IndexControlBlock& icb) {
  PageCache& c = *icb.page_cache;
  // In file order, so that neighbouring changed buffers share transfers.
  std::vector<std::uint32_t> changed;
  for (std::uint32_t i = 0; i < c.loaded; ++i)
    if (reinterpret_cast<BufferHead*>(c.entries[i].data)->changed) changed.push_back(c.entries[i].bufno);
  if (changed.empty()) return;
  std::sort(changed.begin(), changed.end());
  write_buffers(c, changed.data(), static_cast<std::uint32_t>(changed.size()), c.icb->shared ? 0 : kMaxCleanGap);
}

void discard_all(IndexControlBlock& icb) {
  release_all_pages(icb);
  PageCache& c = *icb.page_cache;
  while (c.loaded > 0) {
    CacheEntry e = c.entries[c.loaded - 1];
    reinterpret_cast<BufferHead*>(e.data)->directory = nullptr;
    remove_entry(c, c.loaded - 1);
    index_free(e.block);
  }
  icb.leaf_position = 0;
}

void close_cache(IndexControlBlock& icb) {
  if (!icb.page_cache) return;
  release_all_pages(icb);
  write_back_all(icb);
  PageCache& c = *icb.page_cache;
  while (c.loaded > 0) {
    CacheEntry e = c.entries[c.loaded - 1];
    remove_entry(c, c.loaded - 1);
    index_free(e.block);
  }
  IndexBlock own = c.own_block;
  icb.page_cache = nullptr;
  index_free(own);
  index_file_close(static_cast<std::uint16_t>(icb.file_handle));
  icb.file_handle = -1;
}

}  // namespace zam
