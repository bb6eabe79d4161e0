#pragma once
// The memory arena: every block the runtime allocates.
//
// The arena is one region of virtual memory counted in paragraphs of 16
// bytes, reserved at start-up (64 MiB, or ZAM_MEMORY MiB) so that pages never
// touched cost nothing.  Sizes and positions are 32-bit paragraph numbers.
// A block begins with a one-paragraph header; its data starts at the next
// paragraph and the block is identified by that paragraph number, its data
// segment (never 0).
//
// Header layout (little-endian, field by field):
//   0  marker      8 bits   F0h another block follows, F1h last block;
//                           anything else: the arena is corrupt
//   1  state       8 bits   1 free, 2 fixed, 3 movable
//   2  size        32 bits  paragraphs, header included
//   6  previous    32 bits  header paragraph of the previous block (0 for
//                           the first)
//   10 release     16 bits  release routine (number in the arena's routine
//                           table; 0 none)
//   12 use stamp   16 bits  movable: use counter at allocation / last touch
//   14 lock count  16 bits  while non-zero a movable block is neither taken
//                           back nor freed
// Invariant: blocks tile the arena without gaps; only the last carries F1h.
// Fixed blocks lie at the low end, movable blocks above them (a fixed
// request may discard movable blocks; a locked movable block stays, so a
// fixed block can end up above it).
//
// Two kinds of allocation:
//   fixed    lives until mem_free;
//   movable  a cache (record buffers, index pages, screen saves): the arena
//            may take it back during ANY later allocation, after calling its
//            release routine with the data segment.  Owners therefore look
//            their block up again after every allocation and mem_lock it
//            while they work on it.  A release routine may write the data
//            out through the DOS gate and forget the segment; it must not
//            allocate, free, lock or touch arena blocks.
// The reserve block (16 KB by default) is allocated at start-up and handed
// to the latest movable request that finds no room (its previous owner is
// told through its release routine first); freeing it only clears its
// owner.  A locked reserve block is not handed on (that request gets 273).
//
// Errors (runtime errors, runtime/core/runtime_error.hpp):
//   273 no room for a fixed block, or for a movable block larger than the
//       reserve block;
//   274 freeing (touching, locking) something that is not a block;
//   275 a corrupt header met during a walk;
//   288 freeing a locked movable block or a locked reserve block.
// When a report is already running (raising returns), 273 and 275 end the
// program with exit code 9 instead; the others make the call do nothing.
// mem_alloc functions 0 and 3 end the program at once with exit code 9.
//
// Speed: free, fixed and movable blocks are indexed (by size, address and
// age), so an allocation never walks the whole block chain: a search costs
// the logarithm of the block count times the number of distinct block sizes
// (a handful: record cache blocks, index pages, ...); a touch costs a hash
// lookup and a list relink, a lock or unlock a hash lookup (the victim search
// passes over locked blocks, which are few).  Only the take-back
// walk of a fixed request over movable blocks visits blocks one by one, and
// each visited block is taken back.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace zam {

inline constexpr std::uint32_t paragraph_bytes = 16;
inline constexpr std::uint32_t work_buffer_paragraphs = 0x400;  // 16 KB
inline constexpr std::uint32_t work_buffer_bytes = work_buffer_paragraphs * paragraph_bytes;
inline constexpr std::uint32_t default_reserve_paragraphs = 0x400;
inline constexpr std::uint32_t default_arena_mib = 64;

inline constexpr std::uint8_t block_marker_next = 0xF0;
inline constexpr std::uint8_t block_marker_last = 0xF1;
enum class BlockState : std::uint8_t { free = 1, fixed = 2, movable = 3 };

// Called with the block's data segment when the arena takes it back.
using ReleaseRoutine = void (*)(std::uint32_t data_segment);

// The answer of an allocation (and of mem_touch): the data segment, the
// data's address (the segment's far pointer) and the data paragraphs granted
// (the reserve block may grant more than asked).
struct ArenaGrant {
    std::uint32_t segment = 0;
    void* data = nullptr;
    std::uint32_t paragraphs = 0;
};

// Data paragraphs needed for `bytes` bytes.
constexpr std::uint32_t paragraphs_for(std::size_t bytes) {
    return static_cast<std::uint32_t>((bytes + paragraph_bytes - 1) / paragraph_bytes);
}

class Arena {
public:
    // Reserves `total_paragraphs` paragraphs (the top of memory) as one free
    // block; at least 2.  Then sets up the reserve block of
    // `reserve_paragraphs` data paragraphs (0: none).  Throws std::bad_alloc
    // when the host refuses the reservation.
    explicit Arena(std::uint32_t total_paragraphs, std::uint32_t reserve_paragraphs = default_reserve_paragraphs);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Function 1: the free block below the first movable one with the
    // smallest surplus (first on ties); none: take back movable blocks from
    // the first movable one upward (locked and fixed ones are passed over)
    // until a free block is big enough.  The allocation is the low part of
    // the block.
    ArenaGrant alloc_fixed(std::uint32_t data_paragraphs);
    // Function 2: the first free block at or above the boundary (the block
    // after the last fixed block below the first movable one) that is big
    // enough, else the oldest unlocked movable block that is big enough
    // (age = use counter - use stamp, 16-bit; the later block on equal age)
    // is taken back; the allocation is the top part.  No room above the
    // boundary: the reserve block when the request fits it, else 273.
    ArenaGrant alloc_movable(std::uint32_t data_paragraphs, ReleaseRoutine release);
    // Function 4: takes back every unlocked movable block above the fixed
    // blocks; answers the data segment of the first block above them.
    std::uint32_t discard_all_movable();
    // Function 5: paragraphs from the first block above the fixed blocks to
    // the top of memory, minus one.
    std::uint32_t largest_free();
    // Gives a block back (merging free neighbours); the reserve block only
    // loses its owner.
    void free(std::uint32_t segment);
    // Advances the use counter and stamps the block with it (the block
    // becomes the youngest).
    ArenaGrant touch(std::uint32_t segment);
    void lock(std::uint32_t segment);
    void unlock(std::uint32_t segment);

    // Address of a data segment (no check).
    void* pointer(std::uint32_t segment) const { return base_ + std::size_t(segment) * paragraph_bytes; }
    // The data segment of an address inside the arena's data, else 0.
    std::uint32_t segment_of(const void* data) const;
    std::uint32_t top_paragraphs() const { return top_; }
    std::uint16_t use_counter() const { return use_counter_; }
    std::uint32_t reserve_segment() const { return has_reserve_ ? reserve_header_ + 1 : 0; }
    std::uint32_t reserve_paragraphs() const { return reserve_size_; }  // header included

    // One block as seen by a walk of the chain (for tests and checkers).
    struct BlockInfo {
        std::uint32_t header = 0;  // header paragraph; data segment = header + 1
        std::uint32_t size = 0;    // paragraphs, header included
        std::uint32_t previous = 0;
        std::uint8_t marker = 0;
        BlockState state = BlockState::free;
        std::uint16_t stamp = 0;
        std::uint16_t locks = 0;
        ReleaseRoutine release = nullptr;
    };
    // Walks the chain from the first block; stops at a corrupt header.
    std::vector<BlockInfo> blocks() const;

private:
    struct Header {
        std::uint8_t marker;
        std::uint8_t state;
        std::uint32_t size;
        std::uint32_t previous;
        std::uint16_t release;
        std::uint16_t stamp;
        std::uint16_t locks;
    };
    Header read_header(std::uint32_t at) const;
    void write_header(std::uint32_t at, const Header& h);
    bool marker_ok(std::uint32_t at) const;
    std::uint16_t routine_number(ReleaseRoutine r);
    ReleaseRoutine routine_at(std::uint16_t n) const;

    bool check_block(std::uint32_t at, Header& h);  // raises 275 on a bad header
    std::uint32_t boundary(bool& found) const;
    std::uint32_t first_movable() const;
    void make_block(std::uint32_t at, std::uint32_t size, BlockState state, std::uint32_t previous);
    void set_next_previous(std::uint32_t at, std::uint32_t size, std::uint32_t previous);
    std::uint32_t free_and_merge(std::uint32_t at);
    std::uint32_t take_back(std::uint32_t at);
    std::uint32_t split_low(std::uint32_t at, std::uint32_t n, BlockState state);
    std::uint32_t split_high(std::uint32_t at, std::uint32_t n, BlockState state);
    void index_free(std::uint32_t at, std::uint32_t size);
    void unindex_free(std::uint32_t at);
    void index_movable(std::uint32_t at, std::uint32_t size, std::uint64_t time);
    void unindex_movable(std::uint32_t at);
    void restamp(std::uint32_t at, std::uint64_t time);
    struct MovableInfo;
    void restamp(MovableInfo& m, std::uint64_t time);
    void set_unlocked(MovableInfo& m, bool unlocked);
    bool block_for_use(std::uint32_t segment, MovableInfo*& m);
    std::uint32_t first_fit_above(std::uint32_t boundary, std::uint32_t n) const;
    std::uint32_t best_fit_below(std::uint32_t limit, std::uint32_t n) const;
    std::uint32_t oldest_victim(std::uint32_t n) const;
    ArenaGrant grant(std::uint32_t at) const;
    ArenaGrant hand_out_reserve(ReleaseRoutine release);
    bool known_block(std::uint32_t header) const;
    void arena_error(std::uint16_t number);

    unsigned char* base_ = nullptr;
    std::size_t mapped_bytes_ = 0;
    std::uint32_t top_ = 0;
    std::uint16_t use_counter_ = 0;
    std::uint32_t reserve_header_ = 0;  // valid while has_reserve_
    std::uint32_t reserve_size_ = 0;
    bool has_reserve_ = false;
    ReleaseRoutine reserve_owner_ = nullptr;
    std::vector<ReleaseRoutine> routines_{nullptr};
    // Indexes over the chain (the headers stay the record of truth).
    std::map<std::uint32_t, std::uint32_t> free_by_address_;                // header -> size
    std::set<std::pair<std::uint32_t, std::uint32_t>> free_by_size_;        // (size, header)
    std::set<std::uint32_t> fixed_;                                         // headers
    struct SizeList;
    struct MovableInfo {
        std::uint16_t stamp;
        std::uint32_t size;
        bool unlocked;
        std::uint32_t at;             // header
        std::uint64_t time;           // the stamp without wrap-around
        MovableInfo* prev = nullptr;  // in its size's list
        MovableInfo* next = nullptr;
        SizeList* list = nullptr;
    };
    // Movable blocks of one size, oldest first (by time; on equal time in any
    // order), locked ones included.  A touch moves a block to the tail in
    // constant time.
    struct SizeList {
        MovableInfo* head = nullptr;
        MovableInfo* tail = nullptr;
    };
    void link_by_time(MovableInfo& m);
    void unlink_by_time(MovableInfo& m);
    std::uint64_t next_use();  // answers the time to stamp with, then advances
    std::map<std::uint32_t, MovableInfo> movable_;                          // header -> info
    // The same blocks by hash: touch, lock and unlock find their block with
    // one look into one array (the ordered map above serves the address-order
    // walks; its tree costs a cache miss per level, which made a touch of an
    // index page dearer than the page access itself).  Open addressing with
    // linear probing, at most half full, deletion by shifting back.
    class MovableTable {
    public:
        MovableInfo* find(std::uint32_t key) const {
            if (slots_.empty()) return nullptr;
            for (std::size_t i = home(key);; i = (i + 1) & mask_) {
                const Slot& s = slots_[i];
                if (!s.value) return nullptr;
                if (s.key == key) return s.value;
            }
        }
        void insert(std::uint32_t key, MovableInfo* value);
        void erase(std::uint32_t key);

    private:
        struct Slot {
            std::uint32_t key = 0;
            MovableInfo* value = nullptr;  // null: empty
        };
        std::size_t home(std::uint32_t key) const { return (key * 2654435761u) >> shift_; }
        void grow();
        std::vector<Slot> slots_;
        std::size_t count_ = 0;
        std::size_t mask_ = 0;
        unsigned shift_ = 32;
    };
    MovableTable movable_at_;
    MovableInfo* find_movable(std::uint32_t at) const { return movable_at_.find(at); }
    // Movable blocks by size: the victim search looks at each distinct size
    // once, from its oldest block, passing over locked ones.
    std::map<std::uint32_t, SizeList> by_size_;
    // The use counter without wrap-around (use_counter_ is its low 16 bits):
    // it tells which blocks' 16-bit ages still follow their list order.
    std::uint64_t use_clock_ = 0;
};

// The program's arena.  Made by memory_arena_init (start-up priority 2); a
// first use before that (tests) makes the default one.
Arena& arena();
// Installs `a` as the program's arena (tests: a small arena); answers the
// previous one.  The work buffer pointer is cleared.
std::unique_ptr<Arena> install_arena(std::unique_ptr<Arena> a);
// Arena size from ZAM_MEMORY (MiB, 1 .. 32767), else 64 MiB; a value that is
// not a number in that range is ignored with a warning on stderr.
std::uint32_t arena_paragraphs_from_environment();

// The single entry of the Part: function 1 alloc_fixed, 2 alloc_movable,
// 4 discard_all_movable (segment in .segment), 5 largest_free (in
// .paragraphs); 0, 3 and any other number end the program with code 9.
ArenaGrant mem_alloc(std::uint16_t function, std::uint32_t data_paragraphs = 0, ReleaseRoutine release = nullptr);
// The program arena's operations.
ArenaGrant alloc_fixed(std::uint32_t data_paragraphs);
ArenaGrant alloc_movable(std::uint32_t data_paragraphs, ReleaseRoutine release);
std::uint32_t discard_all_movable();
std::uint32_t largest_free();
void mem_free(std::uint32_t segment);
ArenaGrant mem_touch(std::uint32_t segment);
void mem_lock(std::uint32_t segment);
void mem_unlock(std::uint32_t segment);
void* mem_pointer(std::uint32_t segment);

// The 16 KB scratch buffer (fixed block allocated by work_buffer_init at
// priority 3; made at first use otherwise).  Used by memory-variable files,
// table creation, report and label output; no one keeps data in it across
// calls of another module.
std::uint8_t* work_buffer();
std::uint32_t work_buffer_segment();

// Start-up priority 2: makes the arena (size from the environment) with its
// reserve block of settings' cache_paragraphs (16 KB by default).
void memory_arena_init();
// Start-up priority 3: allocates the work buffer.
void work_buffer_init();

}  // namespace zam
