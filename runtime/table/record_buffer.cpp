// Record buffering: the single record buffer, the block cache and the
// record write-back.
//
// State of a work area's buffering (cache_mode, buffer, record_dirty):
//
//   [no buffer] --use_block_cache--> [block cache] --use_single_buffer--> [single buffer]
//        ^                              |    ^                               |
//        |                              |    +------use_block_cache----------+
//        +-----free_record_buffer-------+-------------------------------------+
//
//   record_dirty 0 --(store_field, DELETE, RECALL, APPEND BLANK)--> 1
//   record_dirty 1 --flush_record--> 0   (not at end of file: it stays 1)
//
// Invariants:
//   - record_dirty refers to the current record (recno): every move flushes
//     first.
//   - Block cache: entries 0 .. blocks_used-1 of the directory are valid;
//     each names a live movable arena block holding the aligned run of
//     records starting at first_recno ((k * records_per_block) + 1).  No two
//     entries hold the same run.  A changed record's block is marked changed
//     before the arena can be asked for memory again, so the release routine
//     writes every change before a block goes.
//   - Single buffer: buffered_recno is the record the buffer holds (0 none).
//     In a shared table it is trusted only while the record or the file is
//     locked by this work area.
//   - Read-ahead window (single buffer of an exclusive table only): a copy
//     of the records ahead_first .. ahead_first + ahead_count - 1 in a
//     movable block.  It is loaded only when records are read forwards a few
//     apart (DELETE of every n-th record, a program's own loop over GO),
//     never for scattered reads.  A record flush_record writes that lies in
//     it goes into the window instead of the file: the window is then
//     changed over changed_first .. changed_last, and apart from that span
//     it equals the file.  The span goes out with one write
//         when the window is replaced (read_single),
//         when the arena takes it back (release_window writes first),
//         at flush_cache, a mode change and free_record_buffer,
//         before any other transfer on the table file through table_io (a
//         header write at close or FLUSH, any record read or write: the
//         held-writes note, hold_writes),
//     and is dropped unwritten only by drop_cache (PACK replaced the file).
//     Index builds, PACK and REINDEX read the file only after flush_cache
//     or a switch to the block cache.  A shared table holds nothing back.
//     Window states: [none] --read_single--> [clean] --flush_record-->
//     [changed] --write_window--> [clean]; release_window, free_window and
//     drop_cache end in [none].
//   - Records beyond record_count are never written.
#include "runtime/table/record_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/table_io.hpp"

namespace zam {

namespace {

// ---- layouts (arena memory, plain data) ---------------------------------

// RecordBuffer: buffered_recno (u32), the read-ahead state, then
// record_length bytes.
struct RecordBuffer {
    std::uint32_t buffered_recno;
    table_mem::Block self;          // this buffer's own block (the window refers to it)
    table_mem::Block ahead_block;   // the read-ahead window, 0 none
    std::uint32_t ahead_first;      // its first record
    std::uint32_t ahead_count;      // records it holds
    std::uint32_t last_read;        // record read from the file last, 0 none
    std::uint32_t changed_first;    // the window's changed span, 0 none
    std::uint32_t changed_last;
    WorkArea* work_area;            // the owner (fixed block, never moves)
    char record[1];  // record_length bytes
};
constexpr std::size_t kRecordBufferHead = offsetof(RecordBuffer, record);

struct CacheEntry {
    table_mem::Block block;
    std::uint32_t first_recno;
};

// BlockCache directory (a fixed block).
struct BlockCache {
    std::uint16_t block_paragraphs;
    std::uint16_t records_per_block;
    std::uint32_t blocks_used;
    std::uint32_t capacity;  // entries room
    table_mem::Block self;   // this directory's own block (cache blocks refer to it)
    WorkArea* work_area;
    table_mem::Block last_touched;
    // The block of the work area's fast path (hot_head), 0 none.
    table_mem::Block hot_block;
    // Two hash indexes over the entries (open addressing, linear probing;
    // a slot holds entry position + 1, 0 = empty): by first_recno for the
    // lookup of a record, by block for the release routine.  They live in
    // this block after the entries.
    std::uint32_t slot_mask;
    std::uint32_t* by_first;
    std::uint32_t* by_block;
    CacheEntry entries[1];   // `capacity` entries
};
constexpr std::size_t kCacheHead = offsetof(BlockCache, entries);

// CacheBlock header inside each movable block: changed (u16) at 0, the
// directory's block (u32) at 2, records from 6.  Six bytes, so a block of
// cache_paragraphs paragraphs holds (paragraphs * 16 - 6) div record_length
// records and fits the arena's reserve block.
constexpr std::size_t kBlockHead = kCacheBlockHead;

RecordBuffer* single(WorkArea& a) { return static_cast<RecordBuffer*>(a.buffer); }
BlockCache* directory(WorkArea& a) { return static_cast<BlockCache*>(a.buffer); }

char* block_bytes(table_mem::Block b) { return static_cast<char*>(table_mem::address(b)); }
std::uint16_t block_changed(const char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void set_block_changed(char* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
table_mem::Block block_directory(const char* p) {
    table_mem::Block v;
    std::memcpy(&v, p + 2, 4);
    return v;
}

// ---- read-ahead window (single buffer, exclusive table) ---------------------

// Window block: the owning RecordBuffer's block (u32), then the records.
constexpr std::size_t kAheadHead = 4;
// The window's block: as big as the pages of an index page buffer (whole
// 4 KB pages of cache_paragraphs * 16 - 12 bytes; 12 KB by default) and so
// smaller than an index buffer or a cache block: taking back any of them
// makes room (a request bigger than every movable block could only get the
// reserve block, and none while that is locked).
std::size_t window_bytes() {
    const std::size_t usable = settings.cache_paragraphs * std::size_t{16};
    return usable > 12 ? (usable - 12) / 4096 * 4096 : 0;
}
// A read this many records past the last one counts as reading forwards.
constexpr std::uint32_t kAheadGap = 64;

void forget_window(RecordBuffer& rb) {
    rb.ahead_block = 0;
    rb.ahead_first = 0;
    rb.ahead_count = 0;
}

bool window_holds(const RecordBuffer& rb, std::uint32_t recno) {
    return rb.ahead_block != 0 && recno >= rb.ahead_first && recno - rb.ahead_first < rb.ahead_count;
}

char* window_record(const RecordBuffer& rb, std::uint32_t recno, std::uint32_t record_length) {
    return static_cast<char*>(table_mem::address(rb.ahead_block)) + kAheadHead +
           std::size_t{recno - rb.ahead_first} * record_length;
}

// Forgets the changed span and its held-writes note.
void clear_changed(WorkArea& a, RecordBuffer& rb) {
    if (rb.changed_first == 0) return;
    rb.changed_first = 0;
    rb.changed_last = 0;
    table_io::end_hold(a.handle);
}

void write_held_window(void* owner);

// Writes the window's changed span (up to record_count) with one write; the
// window is clean afterwards.  A short write is 294, as for a block; the
// span then stays changed (and held), so closing at the program end tries
// again, as a changed block or a dirty record is tried again.  Returns 1
// when something was written.  Runs inside the arena's release routine too:
// it only writes through the gate.
std::uint16_t write_window(WorkArea& a, RecordBuffer& rb) {
    if (rb.changed_first == 0) return 0;
    const std::uint32_t first = rb.changed_first;
    const std::uint32_t last = std::min(rb.changed_last, a.header.record_count);
    // The note goes first: this write must not set it off again.
    table_io::end_hold(a.handle);
    if (rb.ahead_block != 0 && last >= first) {
        const std::uint32_t rl = a.header.record_length;
        const std::uint32_t bytes = (last - first + 1) * rl;
        const std::uint32_t written = table_io::write_at(a.handle, record_position(a.header, first),
                                                         window_record(rb, first, rl), bytes);
        if (written != bytes) {
            table_io::hold_writes(a.handle, write_held_window, &a);
            runtime_error(294);
            return 0;
        }
    }
    rb.changed_first = 0;
    rb.changed_last = 0;
    return 1;
}

// The held-writes note of table_io: another transfer on the file comes.
void write_held_window(void* owner) {
    WorkArea& a = *static_cast<WorkArea*>(owner);
    if (a.cache_mode == 0 && a.buffer != nullptr) write_window(a, *single(a));
}

// Puts record recno (in the window) into its changed span instead of the
// file; false when it must be written at once (shared table, no note free).
bool hold_in_window(WorkArea& a, RecordBuffer& rb, std::uint32_t recno) {
    if (a.shared != 0) return false;
    if (rb.changed_first == 0) {
        if (!table_io::hold_writes(a.handle, write_held_window, &a)) return false;
        rb.changed_first = recno;
        rb.changed_last = recno;
        return true;
    }
    rb.changed_first = std::min(rb.changed_first, recno);
    rb.changed_last = std::max(rb.changed_last, recno);
    return true;
}

// The arena takes the window back: its changed span is written first, then
// it is forgotten.
void release_window(table_mem::Block block) {
    table_mem::ReleaseScope scope;
    table_mem::Block owner;
    std::memcpy(&owner, table_mem::address(block), 4);
    auto* rb = static_cast<RecordBuffer*>(table_mem::address(owner));
    if (rb->ahead_block != block) return;
    write_window(*rb->work_area, *rb);
    // The span belongs to this window: it goes with it (a failed write has
    // raised 294 by now; only while an error report runs does it return).
    clear_changed(*rb->work_area, *rb);
    forget_window(*rb);
}

// Frees the window after writing its changed span (the note goes with it
// whatever the write did).
void free_window(WorkArea& a, RecordBuffer& rb) {
    write_window(a, rb);
    clear_changed(a, rb);
    if (rb.ahead_block != 0) table_mem::free(rb.ahead_block);
    forget_window(rb);
    rb.last_read = 0;
}

// Frees the window and drops its changes (the file was replaced).
void drop_window(WorkArea& a, RecordBuffer& rb) {
    clear_changed(a, rb);
    if (rb.ahead_block != 0) table_mem::free(rb.ahead_block);
    forget_window(rb);
    rb.last_read = 0;
}

// ---- block write-back ----------------------------------------------------

// Largest write of changed blocks that follow each other in the file, and
// the smallest cache block (cache_paragraphs 16) a run may be made of.
constexpr std::size_t kFlushRunBytes = std::size_t{1} << 20;
constexpr std::size_t kMinRunBlockBytes = 256;

// How many records of the block starting at `first` exist (up to
// record_count): those are the ones its write-back writes.
std::uint32_t records_in_file(const BlockCache& dir, std::uint32_t first) {
    const std::uint32_t count = dir.work_area->header.record_count;
    return count >= first ? std::min<std::uint32_t>(count - first + 1, dir.records_per_block) : 0;
}

// Writes the records of a changed block that exist (up to record_count).
void write_back(BlockCache& dir, const CacheEntry& e, char* p) {
    WorkArea& a = *dir.work_area;
    if (const std::uint32_t n = records_in_file(dir, e.first_recno); n > 0) {
        std::uint32_t bytes = n * a.header.record_length;
        std::uint32_t written = table_io::write_at(a.handle, record_position(a.header, e.first_recno),
                                                   p + kBlockHead, bytes);
        if (written != bytes) runtime_error(294);
    }
    set_block_changed(p, 0);
}

// ---- directory indexes ----------------------------------------------------

std::uint32_t home(const BlockCache& dir, std::uint32_t key) {
    return (key * 2654435761u) >> 7 & dir.slot_mask;
}
std::uint32_t key_first(const BlockCache& dir, std::uint32_t i) { return dir.entries[i].first_recno; }
std::uint32_t key_block(const BlockCache& dir, std::uint32_t i) { return dir.entries[i].block; }

using KeyOf = std::uint32_t (*)(const BlockCache&, std::uint32_t);

// Position of the entry with `key`, or -1.
std::int64_t index_find(const BlockCache& dir, const std::uint32_t* t, KeyOf key_of, std::uint32_t key) {
    for (std::uint32_t j = home(dir, key);; j = (j + 1) & dir.slot_mask) {
        if (t[j] == 0) return -1;
        if (key_of(dir, t[j] - 1) == key) return t[j] - 1;
    }
}

// The slot that holds entry position i (whose key is `key`).
std::uint32_t index_slot(const BlockCache& dir, const std::uint32_t* t, std::uint32_t key, std::uint32_t i) {
    std::uint32_t j = home(dir, key);
    while (t[j] != i + 1) j = (j + 1) & dir.slot_mask;
    return j;
}

void index_insert(BlockCache& dir, std::uint32_t* t, std::uint32_t key, std::uint32_t i) {
    std::uint32_t j = home(dir, key);
    while (t[j] != 0) j = (j + 1) & dir.slot_mask;
    t[j] = i + 1;
}

// Empties slot j and moves later members of its run back (backward-shift
// deletion, so no tombstones are needed).
void index_erase(BlockCache& dir, std::uint32_t* t, KeyOf key_of, std::uint32_t j) {
    for (;;) {
        t[j] = 0;
        std::uint32_t k = j;
        for (;;) {
            k = (k + 1) & dir.slot_mask;
            if (t[k] == 0) return;
            const std::uint32_t h = home(dir, key_of(dir, t[k] - 1));
            const bool stays = j < k ? (h > j && h <= k) : (h > j || h <= k);
            if (!stays) {
                t[j] = t[k];
                j = k;
                break;
            }
        }
    }
}

void index_add(BlockCache& dir, std::uint32_t i) {
    index_insert(dir, dir.by_first, key_first(dir, i), i);
    index_insert(dir, dir.by_block, key_block(dir, i), i);
}

void index_remove(BlockCache& dir, std::uint32_t i) {
    index_erase(dir, dir.by_first, key_first, index_slot(dir, dir.by_first, key_first(dir, i), i));
    index_erase(dir, dir.by_block, key_block, index_slot(dir, dir.by_block, key_block(dir, i), i));
}

// Entry i now sits at position `to` (its slots are renumbered).
void index_renumber(BlockCache& dir, const CacheEntry& e, std::uint32_t i, std::uint32_t to) {
    dir.by_first[index_slot(dir, dir.by_first, e.first_recno, i)] = to + 1;
    dir.by_block[index_slot(dir, dir.by_block, e.block, i)] = to + 1;
}

void index_rebuild(BlockCache& dir) {
    std::memset(dir.by_first, 0, (std::size_t{dir.slot_mask} + 1) * 4);
    std::memset(dir.by_block, 0, (std::size_t{dir.slot_mask} + 1) * 4);
    for (std::uint32_t i = 0; i < dir.blocks_used; ++i) index_add(dir, i);
}

// Exchanges entries i and k.
void swap_entries(BlockCache& dir, std::uint32_t i, std::uint32_t k) {
    if (i == k) return;
    index_renumber(dir, dir.entries[i], i, 0xFFFFFFFEu);  // park i's slots
    index_renumber(dir, dir.entries[k], k, i);
    index_renumber(dir, dir.entries[i], 0xFFFFFFFEu, k);
    std::swap(dir.entries[i], dir.entries[k]);
}

void forget_hot(BlockCache& dir) {
    dir.hot_block = 0;
    dir.work_area->hot_head = nullptr;
    dir.work_area->hot_first = 0;
    dir.work_area->hot_count = 0;
}

void remember_hot(BlockCache& dir, const CacheEntry& e) {
    dir.hot_block = e.block;
    dir.work_area->hot_head = block_bytes(e.block);
    dir.work_area->hot_first = e.first_recno;
    dir.work_area->hot_count = dir.records_per_block;
}

// Removes entry i; the last entry takes its place (the order of the
// entries only speeds up the search, the indexes find every entry).
void remove_entry(BlockCache& dir, std::uint32_t i) {
    index_remove(dir, i);
    const std::uint32_t last = dir.blocks_used - 1;
    if (i != last) {
        index_renumber(dir, dir.entries[last], last, i);
        dir.entries[i] = dir.entries[last];
    }
    --dir.blocks_used;
}

// The buffer a run of blocks is gathered in (outside the arena: the release
// routine may not ask the arena for memory).
char* run_buffer() {
    static const std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kFlushRunBytes);
    return buffer.get();
}

// Writes changed block i together with the changed blocks that follow it in
// the file and are in the cache, in one write of up to kFlushRunBytes, and
// marks them all unchanged (they stay in the cache).  Block-sized writes that
// each end inside a page cost the system more than twice as much as large
// ones.  Only whole blocks continue a run (the last one of the file may end
// early).
void write_run(BlockCache& dir, std::uint32_t i) {
    WorkArea& a = *dir.work_area;
    const std::size_t rl = a.header.record_length;
    const std::size_t whole = std::size_t{dir.records_per_block} * rl;
    const CacheEntry first = dir.entries[i];
    std::size_t bytes = records_in_file(dir, first.first_recno) * rl;
    std::uint32_t members[kFlushRunBytes / kMinRunBlockBytes];
    std::uint32_t count = 0;
    members[count++] = i;
    std::uint32_t next = first.first_recno;
    while (bytes % whole == 0 && bytes + whole <= kFlushRunBytes && count < std::size(members)) {
        next += dir.records_per_block;
        const std::int64_t k = index_find(dir, dir.by_first, key_first, next);
        if (k < 0 || !block_changed(block_bytes(dir.entries[k].block))) break;
        const std::size_t more = records_in_file(dir, next) * rl;
        if (more == 0) break;
        bytes += more;
        members[count++] = static_cast<std::uint32_t>(k);
    }
    if (count == 1) {
        write_back(dir, first, block_bytes(first.block));
        return;
    }
    char* run = run_buffer();
    std::size_t at = 0;
    for (std::uint32_t m = 0; m < count; ++m) {
        const std::size_t n = std::min(whole, bytes - at);
        std::memcpy(run + at, block_bytes(dir.entries[members[m]].block) + kBlockHead, n);
        at += n;
    }
    const std::uint32_t written = table_io::write_at(a.handle, record_position(a.header, first.first_recno), run,
                                                     static_cast<std::uint32_t>(bytes));
    if (written != bytes) runtime_error(294);
    for (std::uint32_t m = 0; m < count; ++m) set_block_changed(block_bytes(dir.entries[members[m]].block), 0);
}

// The arena takes a cache block back: write it if changed (with the changed
// blocks after it), forget it.
void release_cache_block(table_mem::Block block) {
    table_mem::ReleaseScope scope;
    char* p = block_bytes(block);
    BlockCache& dir = *static_cast<BlockCache*>(table_mem::address(block_directory(p)));
    if (dir.hot_block == block) forget_hot(dir);
    const std::int64_t i = index_find(dir, dir.by_block, key_block, block);
    if (i < 0) return;
    if (block_changed(p)) write_run(dir, static_cast<std::uint32_t>(i));
    remove_entry(dir, static_cast<std::uint32_t>(i));
}

// Fills `n` records starting at `first` into dest from the file; what the
// file does not hold reads as blanks (only whole records count).
void load_records(WorkArea& a, std::uint32_t first, std::uint32_t n, char* dest) {
    const std::uint32_t rl = a.header.record_length;
    const std::uint32_t want = n * rl;
    std::uint32_t got = table_io::read_at(a.handle, record_position(a.header, first), dest, want);
    std::uint32_t whole = got / rl * rl;
    if (whole < want) std::memset(dest + whole, ' ', want - whole);
}

// The entry holding recno, moved to the front; loaded when missing.
CacheEntry& find_block(WorkArea& a, std::uint32_t recno) {
    BlockCache* dir = directory(a);
    const std::uint32_t rpb = dir->records_per_block;
    const std::uint32_t first = (recno - 1) / rpb * rpb + 1;
    const std::int64_t found = index_find(*dir, dir->by_first, key_first, first);
    if (found >= 0) {
        swap_entries(*dir, 0, static_cast<std::uint32_t>(found));
        return dir->entries[0];
    }
    const std::size_t bytes = std::size_t{dir->block_paragraphs} * 16;
    // The arena may take back other blocks of this cache (the release
    // routine shrinks the directory) while it finds room.
    table_mem::Block block = table_mem::alloc_movable(bytes, release_cache_block);
    dir = directory(a);
    if (dir->blocks_used == dir->capacity) {
        // Cannot happen while every block lives in the arena the directory
        // was sized for; if it did, the last entry makes room.
        const std::uint32_t last = dir->blocks_used - 1;
        CacheEntry old = dir->entries[last];
        if (dir->hot_block == old.block) forget_hot(*dir);
        char* q = block_bytes(old.block);
        if (block_changed(q)) write_back(*dir, old, q);
        remove_entry(*dir, last);
        table_mem::free(old.block);
    }
    char* p = block_bytes(block);
    set_block_changed(p, 0);
    std::memcpy(p + 2, &dir->self, 4);
    const std::uint32_t i = dir->blocks_used++;
    CacheEntry& e = dir->entries[i];
    e.block = block;
    e.first_recno = first;
    index_add(*dir, i);
    load_records(a, first, rpb, p + kBlockHead);
    // The new block goes last; a block found again moves to the front.
    return e;
}

// Writes the changed blocks in file order (one write per block).
std::uint16_t write_changed(WorkArea& a) {
    BlockCache* dir = directory(a);
    std::uint16_t wrote = 0;
    // Sort the directory by position so writes go out in file order; the
    // order of the directory is only a search shortcut.
    std::sort(dir->entries, dir->entries + dir->blocks_used,
              [](const CacheEntry& x, const CacheEntry& y) { return x.first_recno < y.first_recno; });
    index_rebuild(*dir);
    for (std::uint32_t i = 0; i < dir->blocks_used; ++i) {
        if (!block_changed(block_bytes(dir->entries[i].block))) continue;
        write_run(*dir, i);
        wrote = 1;
    }
    return wrote;
}

void free_blocks(WorkArea& a) {
    BlockCache* dir = directory(a);
    forget_hot(*dir);
    while (dir->blocks_used > 0) {
        table_mem::Block b = dir->entries[dir->blocks_used - 1].block;
        --dir->blocks_used;
        table_mem::free(b);
    }
    index_rebuild(*dir);
}

}  // namespace

// Reads record recno into the single buffer: from the read-ahead window when
// it holds the record, through a newly loaded window when the reads go
// forwards a few records apart, otherwise alone.  Only an exclusive table
// reads ahead: a shared one must see other programs' changes.
static void read_single(WorkArea& a, RecordBuffer* rb) {
    const std::uint32_t recno = a.recno;
    const std::uint32_t rl = a.header.record_length;
    if (a.shared == 0 && rb->self != 0) {
        const std::uint32_t last = rb->last_read;
        rb->last_read = recno;
        const std::size_t bytes = window_bytes();
        if (!window_holds(*rb, recno) && last != 0 && recno > last && recno - last <= kAheadGap &&
            bytes > kAheadHead && (bytes - kAheadHead) / rl >= 2) {
            table_mem::Block block = rb->ahead_block;
            if (block != 0) {
                // The window moves on in its own block, once its changes
                // are out (a failed write that returned, while an error
                // report runs, keeps the window and its span as they are).
                write_window(a, *rb);
                if (rb->changed_first != 0) {
                    load_records(a, recno, 1, rb->record);
                    return;
                }
                forget_window(*rb);
                table_mem::touch(block);
            } else {
                // The arena may take back other movable blocks to find room.
                block = table_mem::alloc_movable(bytes, release_window);
                rb = single(a);
                std::memcpy(table_mem::address(block), &rb->self, 4);
            }
            const std::uint32_t n = static_cast<std::uint32_t>((bytes - kAheadHead) / rl);
            load_records(a, recno, n, static_cast<char*>(table_mem::address(block)) + kAheadHead);
            rb->ahead_block = block;
            rb->ahead_first = recno;
            rb->ahead_count = n;
        }
        if (window_holds(*rb, recno)) {
            std::memcpy(rb->record, window_record(*rb, recno, rl), rl);
            return;
        }
    }
    load_records(a, recno, 1, rb->record);
}

// The buffered copy of the current record counts as this work area's own:
// the table is exclusive, or the file or the record is locked by it.
static bool record_trusted(const WorkArea& a) {
    return a.shared == 0 || a.lock_offset == kLockBase ||
           (a.recno < 0xFFFFFFFFu - kLockBase && a.lock_offset == kLockBase + a.recno);
}

RecordRef current_record_lookup(WorkArea& a) {
    if (a.recno == kNoRecord) {
        if (settings.allow_no_record == 1) return {};
        runtime_error(285);
        return {};
    }
    if (a.buffer == nullptr) return {};
    if (a.cache_mode == 1) {
        CacheEntry& e = find_block(a, a.recno);
        BlockCache* dir = directory(a);
        remember_hot(*dir, e);
        // Touching the block that was touched last changes nothing in the
        // arena's age order, so it is skipped (one touch per block switch).
        if (dir->last_touched != e.block) {
            table_mem::touch(e.block);
            dir->last_touched = e.block;
        }
        const std::uint32_t k = a.recno - e.first_recno;
        return {a.hot_head + kBlockHead + std::size_t{k} * a.header.record_length, dir->records_per_block - k};
    }
    RecordBuffer* rb = single(a);
    if (rb->buffered_recno != a.recno || !record_trusted(a)) {
        rb->buffered_recno = a.recno;
        read_single(a, rb);
        rb = single(a);
    }
    return {rb->record, 1};
}

void mark_record_changed_lookup(WorkArea& a) {
    if (a.cache_mode != 1 || a.buffer == nullptr || a.recno == kNoRecord) return;
    current_record(a);  // makes the block holding recno the hot one
    if (a.hot_head != nullptr) set_block_changed(a.hot_head, 1);
}

void flush_record(WorkArea& a) {
    if (a.record_dirty != 1 || a.buffer == nullptr) return;
    RecordRef rec = current_record(a);
    if (rec.bytes == nullptr) return;
    // An unlocked record of a shared table has just been read again from the
    // file, so the buffer holds the file's own copy: writing it back would
    // change nothing, or, when another program wrote its locked change in
    // between, put the older copy over that change.  Only a record this work
    // area may trust is written.
    if (a.cache_mode == 0 && record_trusted(a)) {
        RecordBuffer* rb = single(a);
        // A record inside the window of an exclusive table joins its changed
        // span, which goes out with one write later (see the top).
        bool held = false;
        if (window_holds(*rb, rb->buffered_recno)) {
            std::memcpy(window_record(*rb, rb->buffered_recno, a.header.record_length), rb->record,
                        a.header.record_length);
            held = hold_in_window(a, *rb, rb->buffered_recno);
        }
        // A short write (a full disk) is 294 as for a block write-back: the
        // record would otherwise be lost while the program goes on as if it
        // had been saved.  A DOS failure raises its code.
        if (!held) {
            const std::uint32_t done = table_io::write_at(
                a.handle, record_position(a.header, rb->buffered_recno), rb->record, a.header.record_length);
            if (done != a.header.record_length) {
                runtime_error(294);
                return;
            }
        }
    }
    if (a.index_count != 0) index_after_write_hook(a);
    a.record_dirty = 0;
}

void use_block_cache(WorkArea& a) {
    flush_record(a);
    if (a.buffer != nullptr) {
        if (a.cache_mode == 1) return;
        free_window(a, *single(a));
        table_mem::free(a.buffer_block);
        a.buffer = nullptr;
        a.buffer_block = 0;
    }
    const std::uint16_t paragraphs = settings.cache_paragraphs;
    const std::uint32_t rpb =
        paragraphs * 16u > kBlockHead ? (paragraphs * 16u - kBlockHead) / a.header.record_length : 0;
    if (rpb == 0 || rpb > 0xFFFFu) {
        runtime_error(276);
        return;
    }
    a.cache_mode = 1;
    const std::size_t capacity = table_mem::arena_bytes() / (std::size_t{paragraphs} * 16) + 1;
    std::size_t slots = 16;
    while (slots < 2 * capacity) slots *= 2;
    const std::size_t bytes = kCacheHead + capacity * sizeof(CacheEntry) + 2 * slots * 4;
    table_mem::Block block = table_mem::alloc_fixed(bytes);
    auto* dir = static_cast<BlockCache*>(table_mem::address(block));
    std::memset(static_cast<void*>(dir), 0, bytes);
    dir->slot_mask = static_cast<std::uint32_t>(slots - 1);
    dir->by_first = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(dir) + kCacheHead +
                                                     capacity * sizeof(CacheEntry));
    dir->by_block = dir->by_first + slots;
    dir->block_paragraphs = paragraphs;
    dir->records_per_block = static_cast<std::uint16_t>(rpb);
    dir->capacity = static_cast<std::uint32_t>(capacity);
    dir->self = block;
    dir->work_area = &a;
    a.buffer = dir;
    a.buffer_block = block;
}

void use_single_buffer(WorkArea& a) {
    flush_record(a);
    if (a.cache_mode != 1) {
        if (a.buffer != nullptr) return;
    } else {
        a.cache_mode = 0;
        if (a.buffer != nullptr) {
            write_changed(a);
            free_blocks(a);
            table_mem::free(a.buffer_block);
            a.buffer = nullptr;
            a.buffer_block = 0;
        }
    }
    const std::size_t bytes = kRecordBufferHead + a.header.record_length;
    table_mem::Block block = table_mem::alloc_fixed(bytes);
    auto* rb = static_cast<RecordBuffer*>(table_mem::address(block));
    std::memset(static_cast<void*>(rb), 0, bytes);
    rb->self = block;
    rb->work_area = &a;
    a.buffer = rb;
    a.buffer_block = block;
}

std::uint16_t flush_cache(WorkArea& a, std::uint16_t free_flag) {
    if (a.buffer == nullptr) return 0;
    if (a.cache_mode != 1) return write_window(a, *single(a));
    std::uint16_t wrote = write_changed(a);
    if (free_flag == 1) free_blocks(a);
    return wrote;
}

std::uint16_t flush_cache(TableDef& table, std::uint16_t free_flag) {
    return flush_cache(work_area_of(table), free_flag);
}

void drop_cache(WorkArea& a) {
    if (a.buffer == nullptr) return;
    if (a.cache_mode == 1) {
        free_blocks(a);
    } else {
        single(a)->buffered_recno = 0;
        drop_window(a, *single(a));
    }
}

void free_record_buffer(WorkArea& a) {
    if (a.buffer == nullptr) return;
    if (a.cache_mode == 1) free_blocks(a);
    else free_window(a, *single(a));
    table_mem::free(a.buffer_block);
    a.buffer = nullptr;
    a.buffer_block = 0;
}

}  // namespace zam
