// The memory arena (contract and header layout in arena.hpp).
//
// The headers in the arena are the record of truth and are checked whenever
// a block is used; beside them the arena keeps indexes so that no request
// walks the chain:
//   free_by_address_ / free_by_size_   every free block
//   fixed_                             every fixed block (the reserve too)
//   movable_                           every movable block with stamp and size
//   by_size_                           movable blocks, one list per size, least
//                                      recently used first; locked ones stay in
//                                      place and the victim search passes them
//                                      (so lock and unlock cost no relinking)
// Every change of a block's state goes through make_block / free_and_merge /
// split_*, which keep headers and indexes in step.  A runtime error is only
// raised before anything is changed, so the arena is consistent whenever a
// report (or, in tests, an exception) leaves it; a release routine is called
// while the victim is still intact, for the same reason.
#include "runtime/core/arena.hpp"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"

namespace zam {

namespace {

void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t get32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

constexpr std::uint16_t error_no_memory = 273;
constexpr std::uint16_t error_not_a_block = 274;
constexpr std::uint16_t error_corrupt = 275;
constexpr std::uint16_t error_locked = 288;

}  // namespace

Arena::Arena(std::uint32_t total_paragraphs, std::uint32_t reserve_paragraphs) {
    if (total_paragraphs < 2) total_paragraphs = 2;
    mapped_bytes_ = std::size_t(total_paragraphs) * paragraph_bytes;
    // Reserved, not committed: pages nobody touches cost nothing.
    void* p = mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<unsigned char*>(p);
    top_ = total_paragraphs;
    make_block(0, top_, BlockState::free, 0);
    if (reserve_paragraphs) {
        ArenaGrant g = alloc_fixed(reserve_paragraphs);
        if (g.segment) {
            reserve_header_ = g.segment - 1;
            reserve_size_ = g.paragraphs + 1;
            has_reserve_ = true;
            reserve_owner_ = nullptr;  // mem_free of the reserve: ownerless, stays allocated
        }
    }
}

Arena::~Arena() {
    if (base_) munmap(base_, mapped_bytes_);
}

Arena::Header Arena::read_header(std::uint32_t at) const {
    const unsigned char* p = base_ + std::size_t(at) * paragraph_bytes;
    Header h;
    h.marker = p[0];
    h.state = p[1];
    h.size = get32(p + 2);
    h.previous = get32(p + 6);
    h.release = get16(p + 10);
    h.stamp = get16(p + 12);
    h.locks = get16(p + 14);
    return h;
}

void Arena::write_header(std::uint32_t at, const Header& h) {
    unsigned char* p = base_ + std::size_t(at) * paragraph_bytes;
    p[0] = h.marker;
    p[1] = h.state;
    put32(p + 2, h.size);
    put32(p + 6, h.previous);
    put16(p + 10, h.release);
    put16(p + 12, h.stamp);
    put16(p + 14, h.locks);
}

bool Arena::marker_ok(std::uint32_t at) const {
    unsigned char m = base_[std::size_t(at) * paragraph_bytes];
    return m == block_marker_next || m == block_marker_last;
}

std::uint16_t Arena::routine_number(ReleaseRoutine r) {
    if (!r) return 0;
    for (std::size_t i = 1; i < routines_.size(); ++i)
        if (routines_[i] == r) return static_cast<std::uint16_t>(i);
    routines_.push_back(r);
    return static_cast<std::uint16_t>(routines_.size() - 1);
}

ReleaseRoutine Arena::routine_at(std::uint16_t n) const { return n < routines_.size() ? routines_[n] : nullptr; }

void Arena::arena_error(std::uint16_t number) {
    runtime_error(number);
    // Raising returned: a report is already running.  The arena cannot be
    // trusted for the rest of it.
    if (number == error_no_memory || number == error_corrupt) end_process_now(arena_failure_exit_code);
}

// Reads and checks the header at `at`; a bad marker, or one that disagrees
// with the block's place, is corruption (275).
bool Arena::check_block(std::uint32_t at, Header& h) {
    if (at >= top_) {
        arena_error(error_corrupt);
        return false;
    }
    h = read_header(at);
    const bool marker_good = h.marker == block_marker_next || h.marker == block_marker_last;
    const bool size_good = h.size >= 1 && std::uint64_t(at) + h.size <= top_;
    const bool last = size_good && at + h.size == top_;
    const bool state_good = h.state >= 1 && h.state <= 3;
    if (!marker_good || !size_good || !state_good || (h.marker == block_marker_last) != last) {
        arena_error(error_corrupt);
        return false;
    }
    return true;
}

bool Arena::known_block(std::uint32_t header) const {
    return movable_at_.find(header) != nullptr || fixed_.count(header);
}

void Arena::MovableTable::insert(std::uint32_t key, MovableInfo* value) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
        Slot& s = slots_[i];
        if (s.value && s.key != key) continue;
        if (!s.value) ++count_;
        s = Slot{key, value};
        return;
    }
}

void Arena::MovableTable::erase(std::uint32_t key) {
    if (slots_.empty()) return;
    std::size_t hole = home(key);
    while (slots_[hole].value && slots_[hole].key != key) hole = (hole + 1) & mask_;
    if (!slots_[hole].value) return;
    // Shift back every later entry of the probe run that may fill the hole.
    for (std::size_t j = (hole + 1) & mask_; slots_[j].value; j = (j + 1) & mask_) {
        const std::size_t h = home(slots_[j].key);
        const bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
        if (stays) continue;
        slots_[hole] = slots_[j];
        hole = j;
    }
    slots_[hole] = Slot{};
    --count_;
}

void Arena::MovableTable::grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t size = old.empty() ? 64 : old.size() * 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    shift_ = 32;
    for (std::size_t n = size; n > 1; n >>= 1) --shift_;
    count_ = 0;
    for (const Slot& s : old)
        if (s.value) insert(s.key, s.value);
}

void Arena::index_free(std::uint32_t at, std::uint32_t size) {
    free_by_address_[at] = size;
    free_by_size_.insert({size, at});
}

void Arena::unindex_free(std::uint32_t at) {
    auto it = free_by_address_.find(at);
    if (it == free_by_address_.end()) return;
    free_by_size_.erase({it->second, at});
    free_by_address_.erase(it);
}

std::uint64_t Arena::next_use() {
    const std::uint64_t t = use_clock_++;
    use_counter_ = static_cast<std::uint16_t>(use_clock_);
    return t;
}

// Puts a block into its size's list by time: a fresh stamp goes to the tail
// at once; a block with an old stamp walks back.
void Arena::link_by_time(MovableInfo& m) {
    SizeList& l = by_size_[m.size];
    m.list = &l;
    MovableInfo* after = l.tail;
    while (after && after->time > m.time) after = after->prev;
    m.prev = after;
    m.next = after ? after->next : l.head;
    if (m.next)
        m.next->prev = &m;
    else
        l.tail = &m;
    if (after)
        after->next = &m;
    else
        l.head = &m;
}

void Arena::unlink_by_time(MovableInfo& m) {
    SizeList& l = *m.list;
    if (m.prev)
        m.prev->next = m.next;
    else
        l.head = m.next;
    if (m.next)
        m.next->prev = m.prev;
    else
        l.tail = m.prev;
    m.prev = m.next = nullptr;
    m.list = nullptr;
    if (!l.head) by_size_.erase(m.size);
}

void Arena::index_movable(std::uint32_t at, std::uint32_t size, std::uint64_t time) {
    MovableInfo& m = movable_[at];
    m = MovableInfo{static_cast<std::uint16_t>(time), size, true, at, time};
    movable_at_.insert(at, &m);
    link_by_time(m);
}

void Arena::unindex_movable(std::uint32_t at) {
    auto it = movable_.find(at);
    if (it == movable_.end()) return;
    unlink_by_time(it->second);
    movable_at_.erase(at);
    movable_.erase(it);
}

void Arena::restamp(std::uint32_t at, std::uint64_t time) {
    if (MovableInfo* found = find_movable(at)) restamp(*found, time);
}

void Arena::restamp(MovableInfo& m, std::uint64_t time) {
    m.stamp = static_cast<std::uint16_t>(time);
    m.time = time;
    if (m.list->tail == &m) return;
    SizeList& l = *m.list;
    if (l.tail->time > time) {
        unlink_by_time(m);
        link_by_time(m);
        return;
    }
    // The newest stamp: straight to the tail (m is not the tail, so it has a
    // next block and the list stays non-empty).
    if (m.prev)
        m.prev->next = m.next;
    else
        l.head = m.next;
    m.next->prev = m.prev;
    m.prev = l.tail;
    m.next = nullptr;
    l.tail->next = &m;
    l.tail = &m;
}

void Arena::set_unlocked(MovableInfo& m, bool unlocked) { m.unlocked = unlocked; }

// The free block of at least n paragraphs with the lowest address at or
// above `boundary`; top_ when none.  One look per distinct size.
std::uint32_t Arena::first_fit_above(std::uint32_t boundary, std::uint32_t n) const {
    std::uint32_t best = top_;
    auto it = free_by_size_.lower_bound({n, 0});
    while (it != free_by_size_.end()) {
        const std::uint32_t size = it->first;
        auto hit = free_by_size_.lower_bound({size, boundary});
        if (hit != free_by_size_.end() && hit->first == size && hit->second < best) best = hit->second;
        if (size == UINT32_MAX) break;
        it = free_by_size_.lower_bound({size + 1, 0});
    }
    return best;
}

// The free block below `limit` with the smallest surplus over n, the first
// on ties; top_ when none.
std::uint32_t Arena::best_fit_below(std::uint32_t limit, std::uint32_t n) const {
    auto it = free_by_size_.lower_bound({n, 0});
    while (it != free_by_size_.end()) {
        if (it->second < limit) return it->second;  // the lowest address of its size
        if (it->first == UINT32_MAX) break;
        it = free_by_size_.lower_bound({it->first + 1, 0});
    }
    return top_;
}

// The unlocked movable block of at least n paragraphs with the greatest age
// (use counter - stamp, 16-bit), the later block on equal age; top_ when
// none.  While a size's oldest block is less than 65536 uses old, the 16-bit
// ages follow the list order and the oldest is at the head; past that the
// ages have wrapped and the size's list is searched whole.
std::uint32_t Arena::oldest_victim(std::uint32_t n) const {
    std::uint32_t victim = top_;
    std::uint16_t victim_age = 0;
    for (auto it = by_size_.lower_bound(n); it != by_size_.end(); ++it) {
        const MovableInfo* first = it->second.head;
        while (first && !first->unlocked) first = first->next;
        if (!first) continue;
        const MovableInfo* best = first;
        std::uint16_t best_age = static_cast<std::uint16_t>(use_counter_ - first->stamp);
        if (use_clock_ - first->time < 0x10000) {
            for (const MovableInfo* p = first->next; p && p->time == first->time; p = p->next)
                if (p->unlocked && p->at > best->at) best = p;
        } else {
            for (const MovableInfo* p = first->next; p; p = p->next) {
                if (!p->unlocked) continue;
                const std::uint16_t age = static_cast<std::uint16_t>(use_counter_ - p->stamp);
                if (age > best_age || (age == best_age && p->at > best->at)) {
                    best = p;
                    best_age = age;
                }
            }
        }
        if (victim == top_ || best_age > victim_age || (best_age == victim_age && best->at > victim)) {
            victim = best->at;
            victim_age = best_age;
        }
    }
    return victim;
}

// Writes a fresh header for a block of `state` and enters it in the indexes
// (the caller has taken the old block out of them).
void Arena::make_block(std::uint32_t at, std::uint32_t size, BlockState state, std::uint32_t previous) {
    Header h{};
    h.marker = at + size == top_ ? block_marker_last : block_marker_next;
    h.state = static_cast<std::uint8_t>(state);
    h.size = size;
    h.previous = previous;
    write_header(at, h);
    switch (state) {
        case BlockState::free: index_free(at, size); break;
        case BlockState::fixed: fixed_.insert(at); break;
        case BlockState::movable: index_movable(at, size, use_clock_); break;
    }
}

void Arena::set_next_previous(std::uint32_t at, std::uint32_t size, std::uint32_t previous) {
    std::uint32_t next = at + size;
    if (next >= top_) return;
    if (!marker_ok(next)) return;  // met and reported by the next walk that reads it
    unsigned char* p = base_ + std::size_t(next) * paragraph_bytes;
    put32(p + 6, previous);
}

// Frees the block at `at` (already checked) and merges it with free
// neighbours; answers the header of the resulting free block.
std::uint32_t Arena::free_and_merge(std::uint32_t at) {
    Header h = read_header(at);
    fixed_.erase(at);
    unindex_movable(at);
    std::uint32_t start = at;
    std::uint32_t size = h.size;
    std::uint32_t previous = h.previous;
    if (at != 0) {
        auto it = free_by_address_.find(h.previous);
        if (it != free_by_address_.end() && h.previous + it->second == at) {
            start = h.previous;
            size += it->second;
            previous = read_header(start).previous;
            unindex_free(start);
        }
    }
    std::uint32_t next = at + h.size;
    if (next < top_) {
        auto it = free_by_address_.find(next);
        if (it != free_by_address_.end()) {
            size += it->second;
            unindex_free(next);
        }
    }
    make_block(start, size, BlockState::free, previous);
    set_next_previous(start, size, start);
    return start;
}

// Takes a movable block back: its owner's release routine first, while the
// block is still intact, then free and merge.
std::uint32_t Arena::take_back(std::uint32_t at) {
    Header h = read_header(at);
    if (ReleaseRoutine r = routine_at(h.release)) r(at + 1);
    if (!find_movable(at)) {
        // The owner freed the block itself from its release routine (which
        // it should not): it is free already, inside this free block.
        auto it = free_by_address_.upper_bound(at);
        return std::prev(it)->first;
    }
    return free_and_merge(at);
}

// The first n paragraphs of free block `at` become a block of `state`.
std::uint32_t Arena::split_low(std::uint32_t at, std::uint32_t n, BlockState state) {
    Header h = read_header(at);
    unindex_free(at);
    if (h.size > n) {
        make_block(at, n, state, h.previous);
        make_block(at + n, h.size - n, BlockState::free, at);
        set_next_previous(at + n, h.size - n, at + n);
    } else {
        make_block(at, h.size, state, h.previous);
    }
    return at;
}

// The top n paragraphs of free block `at` become a block of `state`.
std::uint32_t Arena::split_high(std::uint32_t at, std::uint32_t n, BlockState state) {
    Header h = read_header(at);
    unindex_free(at);
    if (h.size > n) {
        std::uint32_t upper = at + h.size - n;
        make_block(at, h.size - n, BlockState::free, h.previous);
        make_block(upper, n, state, at);
        set_next_previous(upper, n, upper);
        return upper;
    }
    make_block(at, h.size, state, h.previous);
    return at;
}

ArenaGrant Arena::grant(std::uint32_t at) const {
    Header h = read_header(at);
    return ArenaGrant{at + 1, pointer(at + 1), h.size - 1};
}

std::uint32_t Arena::first_movable() const { return movable_.empty() ? top_ : movable_.begin()->first; }

// The block after the last fixed block below the first movable one.
std::uint32_t Arena::boundary(bool& found) const {
    const std::uint32_t m = first_movable();
    auto it = fixed_.lower_bound(m);
    std::uint32_t b = 0;
    if (it != fixed_.begin()) {
        --it;
        b = *it + read_header(*it).size;
    }
    found = b < top_;
    return b;
}

ArenaGrant Arena::alloc_fixed(std::uint32_t data_paragraphs) {
    if (data_paragraphs >= top_) {
        arena_error(error_no_memory);
        return {};
    }
    const std::uint32_t n = data_paragraphs + 1;
    const std::uint32_t m = first_movable();
    // Best fit below the first movable block; (size, address) order gives
    // the smallest surplus and, among equals, the first block.
    if (std::uint32_t at = best_fit_below(m, n); at != top_) {
        Header h;
        if (!check_block(at, h)) return {};
        return grant(split_low(at, n, BlockState::fixed));
    }
    if (movable_.empty()) {
        arena_error(error_no_memory);
        return {};
    }
    // Take movable blocks back from the first one upward until a free block
    // is big enough.  Locked blocks stay; so do fixed ones (only caches may
    // be taken back).
    std::uint32_t at = m;
    while (at < top_) {
        Header h;
        if (!check_block(at, h)) return {};
        if (h.state == static_cast<std::uint8_t>(BlockState::movable) && h.locks == 0) {
            at = take_back(at);
            h = read_header(at);
        }
        if (h.state == static_cast<std::uint8_t>(BlockState::free) && h.size >= n)
            return grant(split_low(at, n, BlockState::fixed));
        at += h.size;
    }
    arena_error(error_no_memory);
    return {};
}

ArenaGrant Arena::hand_out_reserve(ReleaseRoutine release) {
    Header h;
    if (!check_block(reserve_header_, h)) return {};
    if (h.locks != 0) {
        // Its owner is working on it: taking it away now would pull the data
        // out from under a locked user.
        arena_error(error_no_memory);
        return {};
    }
    if (reserve_owner_) reserve_owner_(reserve_header_ + 1);
    reserve_owner_ = release;
    h.release = routine_number(release);
    write_header(reserve_header_, h);
    return ArenaGrant{reserve_header_ + 1, pointer(reserve_header_ + 1), reserve_size_ - 1};
}

ArenaGrant Arena::alloc_movable(std::uint32_t data_paragraphs, ReleaseRoutine release) {
    const std::uint64_t n64 = std::uint64_t(data_paragraphs) + 1;
    bool found = false;
    const std::uint32_t b = boundary(found);
    if (!found || n64 > top_ - b) {
        if (has_reserve_ && n64 <= reserve_size_) return hand_out_reserve(release);
        arena_error(error_no_memory);
        return {};
    }
    const std::uint32_t n = static_cast<std::uint32_t>(n64);
    std::uint32_t chosen = first_fit_above(b, n);
    if (chosen == top_) {
        const std::uint32_t victim = oldest_victim(n);
        if (victim == top_) {
            arena_error(error_no_memory);
            return {};
        }
        Header h;
        if (!check_block(victim, h)) return {};
        chosen = take_back(victim);
    } else {
        Header h;
        if (!check_block(chosen, h)) return {};
    }
    std::uint32_t at = split_high(chosen, n, BlockState::movable);
    Header h = read_header(at);
    const std::uint64_t time = next_use();
    h.stamp = static_cast<std::uint16_t>(time);
    h.release = routine_number(release);
    h.locks = 0;
    write_header(at, h);
    restamp(at, time);
    return grant(at);
}

std::uint32_t Arena::discard_all_movable() {
    bool found = false;
    std::uint32_t b = boundary(found);
    if (!found) return 0;
    std::vector<std::uint32_t> victims;
    for (auto it = movable_.lower_bound(b); it != movable_.end(); ++it) victims.push_back(it->first);
    for (std::uint32_t at : victims) {
        if (!find_movable(at)) continue;
        Header h;
        if (!check_block(at, h)) return 0;
        if (h.locks == 0) take_back(at);
    }
    b = boundary(found);
    return found ? b + 1 : 0;
}

std::uint32_t Arena::largest_free() {
    bool found = false;
    std::uint32_t b = boundary(found);
    return found ? top_ - b - 1 : 0;
}

void Arena::free(std::uint32_t segment) {
    if (has_reserve_ && segment == reserve_header_ + 1) {
        reserve_owner_ = nullptr;
        Header h = read_header(reserve_header_);
        h.release = 0;
        write_header(reserve_header_, h);
        if (h.locks != 0) arena_error(error_locked);
        return;
    }
    if (segment == 0 || segment > top_ || !known_block(segment - 1) || !marker_ok(segment - 1)) {
        arena_error(error_not_a_block);
        return;
    }
    const std::uint32_t at = segment - 1;
    Header h = read_header(at);
    if (h.state == static_cast<std::uint8_t>(BlockState::movable) && h.locks != 0) {
        arena_error(error_locked);
        return;
    }
    Header checked;
    if (!check_block(at, checked)) return;
    free_and_merge(at);
}

// The block whose data segment is `segment` for touch, lock and unlock: its
// movable record (null for a fixed block); false after 274 when `segment`
// names no block.
bool Arena::block_for_use(std::uint32_t segment, MovableInfo*& m) {
    m = nullptr;
    if (segment == 0 || segment > top_) {
        arena_error(error_not_a_block);
        return false;
    }
    const std::uint32_t at = segment - 1;
    m = find_movable(at);
    if ((!m && !fixed_.count(at)) || !marker_ok(at)) {
        m = nullptr;
        arena_error(error_not_a_block);
        return false;
    }
    return true;
}

ArenaGrant Arena::touch(std::uint32_t segment) {
    MovableInfo* m = nullptr;
    if (!block_for_use(segment, m)) return {};
    const std::uint32_t at = segment - 1;
    next_use();
    if (m) restamp(*m, use_clock_);
    unsigned char* p = base_ + std::size_t(at) * paragraph_bytes;
    put16(p + 12, use_counter_);
    return ArenaGrant{segment, pointer(segment), get32(p + 2) - 1};
}

void Arena::lock(std::uint32_t segment) {
    MovableInfo* m = nullptr;
    if (!block_for_use(segment, m)) return;
    unsigned char* p = base_ + std::size_t(segment - 1) * paragraph_bytes;
    const std::uint16_t locks = get16(p + 14);
    if (locks == 0xFFFF) return;
    put16(p + 14, static_cast<std::uint16_t>(locks + 1));
    if (m) set_unlocked(*m, false);
}

void Arena::unlock(std::uint32_t segment) {
    MovableInfo* m = nullptr;
    if (!block_for_use(segment, m)) return;
    unsigned char* p = base_ + std::size_t(segment - 1) * paragraph_bytes;
    const std::uint16_t locks = get16(p + 14);
    if (locks == 0) return;
    put16(p + 14, static_cast<std::uint16_t>(locks - 1));
    if (locks == 1 && m) set_unlocked(*m, true);
}

std::uint32_t Arena::segment_of(const void* data) const {
    auto p = static_cast<const unsigned char*>(data);
    if (p < base_ || p >= base_ + mapped_bytes_) return 0;
    return static_cast<std::uint32_t>((p - base_) / paragraph_bytes);
}

std::vector<Arena::BlockInfo> Arena::blocks() const {
    std::vector<BlockInfo> out;
    std::uint32_t at = 0;
    while (at < top_) {
        Header h = read_header(at);
        BlockInfo b;
        b.header = at;
        b.size = h.size;
        b.previous = h.previous;
        b.marker = h.marker;
        b.state = static_cast<BlockState>(h.state);
        b.stamp = h.stamp;
        b.locks = h.locks;
        b.release = routine_at(h.release);
        out.push_back(b);
        if ((h.marker != block_marker_next && h.marker != block_marker_last) || h.size == 0) break;
        at += h.size;
    }
    return out;
}

// ---- the program's arena ----

namespace {

std::unique_ptr<Arena> program_arena;
std::uint8_t* work_buffer_data = nullptr;
std::uint32_t work_buffer_seg = 0;

}  // namespace

std::uint32_t arena_paragraphs_from_environment() {
    std::uint32_t mib = default_arena_mib;
    if (const char* v = std::getenv("ZAM_MEMORY"); v && *v) {
        char* end = nullptr;
        long n = std::strtol(v, &end, 10);
        if (end && *end == '\0' && n >= 1 && n <= 32767)
            mib = static_cast<std::uint32_t>(n);
        else
            std::fprintf(stderr, "ZAM_MEMORY=%s: keine Zahl von 1 bis 32767 (MiB); es gelten %u MiB.\n", v,
                         unsigned(default_arena_mib));
    }
    return mib * (1024u * 1024u / paragraph_bytes);
}

Arena& arena() {
    if (!program_arena)
        program_arena = std::make_unique<Arena>(arena_paragraphs_from_environment(), settings.cache_paragraphs);
    return *program_arena;
}

std::unique_ptr<Arena> install_arena(std::unique_ptr<Arena> a) {
    std::unique_ptr<Arena> previous = std::move(program_arena);
    program_arena = std::move(a);
    work_buffer_data = nullptr;
    work_buffer_seg = 0;
    return previous;
}

ArenaGrant mem_alloc(std::uint16_t function, std::uint32_t data_paragraphs, ReleaseRoutine release) {
    switch (function) {
        case 1: return arena().alloc_fixed(data_paragraphs);
        case 2: return arena().alloc_movable(data_paragraphs, release);
        case 4: {
            std::uint32_t seg = arena().discard_all_movable();
            return ArenaGrant{seg, seg ? arena().pointer(seg) : nullptr, 0};
        }
        case 5: return ArenaGrant{0, nullptr, arena().largest_free()};
        default: end_process_now(arena_failure_exit_code);
    }
}

ArenaGrant alloc_fixed(std::uint32_t data_paragraphs) { return arena().alloc_fixed(data_paragraphs); }
ArenaGrant alloc_movable(std::uint32_t data_paragraphs, ReleaseRoutine release) {
    return arena().alloc_movable(data_paragraphs, release);
}
std::uint32_t discard_all_movable() { return arena().discard_all_movable(); }
std::uint32_t largest_free() { return arena().largest_free(); }
void mem_free(std::uint32_t segment) { arena().free(segment); }
ArenaGrant mem_touch(std::uint32_t segment) { return arena().touch(segment); }
void mem_lock(std::uint32_t segment) { arena().lock(segment); }
void mem_unlock(std::uint32_t segment) { arena().unlock(segment); }
void* mem_pointer(std::uint32_t segment) { return arena().pointer(segment); }

void memory_arena_init() {
    install_arena(std::make_unique<Arena>(arena_paragraphs_from_environment(), settings.cache_paragraphs));
}

void work_buffer_init() {
    ArenaGrant g = arena().alloc_fixed(work_buffer_paragraphs);
    work_buffer_seg = g.segment;
    work_buffer_data = static_cast<std::uint8_t*>(g.data);
}

std::uint8_t* work_buffer() {
    if (!work_buffer_data) work_buffer_init();
    return work_buffer_data;
}

std::uint32_t work_buffer_segment() {
    if (!work_buffer_data) work_buffer_init();
    return work_buffer_seg;
}

}  // namespace zam
