// The memory arena on small arenas, one edge case at a time.
#include "runtime/core/arena.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"

namespace zam {
namespace {

// A release routine is a plain function pointer and cannot capture, so the calls are recorded in
// globals. The order of the entries is the order in which the arena took the blocks back.
std::vector<std::uint32_t> released;
void note_release(std::uint32_t seg) { released.push_back(seg); }
// A second recorder tells two owners apart: when the reserve block changes hands, the segment is
// the same and only the routine called shows who was told.
std::vector<std::uint32_t> released_other;
void note_other(std::uint32_t seg) { released_other.push_back(seg); }

using State = BlockState;

// Shape of the chain as (state, size) pairs, and a check of its invariants.
std::vector<std::pair<State, std::uint32_t>> shape(const Arena& a) {
    std::vector<std::pair<State, std::uint32_t>> s;
    // Sizes include the header paragraph, so a request for 9 shows up as 10.
    for (const auto& b : a.blocks()) s.emplace_back(b.state, b.size);
    return s;
}

// Walks the blocks while adding up their sizes, so each header must stand exactly where the one
// before it ends. The ASSERT macros return from this helper only; a caller that must stop on a
// failure has to ask HasFatalFailure itself.
void expect_tiled(const Arena& a) {
    auto bs = a.blocks();
    std::uint32_t at = 0, prev = 0;
    for (std::size_t i = 0; i < bs.size(); ++i) {
        ASSERT_EQ(bs[i].header, at);
        ASSERT_EQ(bs[i].previous, prev) << "block " << i;
        ASSERT_EQ(bs[i].marker, i + 1 == bs.size() ? block_marker_last : block_marker_next);
        // Two free blocks side by side mean that a free or a take-back failed to merge them, and a
        // request needing their joint size could miss the room.
        if (i > 0) {
            ASSERT_FALSE(bs[i].state == State::free && bs[i - 1].state == State::free) << "unmerged at " << at;
        }
        prev = at;
        at += bs[i].size;
    }
    // The sizes must add up to the whole arena. This also catches a walk cut short by a corrupt
    // header, because blocks() then answers fewer blocks.
    ASSERT_EQ(at, a.top_paragraphs());
}

class ArenaTest : public ::testing::Test {
protected:
    // The recorders outlive each test, so entries left by the test before would spoil the
    // comparisons.
    void SetUp() override {
        released.clear();
        released_other.clear();
    }
    // Runs a call that may end the program: run answers true when it did, and error and exit_code
    // then tell how.
    ProcessEndCapture end;
};

TEST_F(ArenaTest, FixedExactFitLeavesNoRemainder) {
    Arena a(100, 0);
    // Each request takes 10 paragraphs with its header, so the headers stand at 0, 10 and 20 and
    // the data segments are 1, 11 and 21.
    auto x = a.alloc_fixed(9), y = a.alloc_fixed(9), z = a.alloc_fixed(9);
    EXPECT_EQ(x.segment, 1u);
    EXPECT_EQ(y.segment, 11u);
    EXPECT_EQ(z.paragraphs, 9u);
    a.free(y.segment);
    // The hole at 10 has surplus 0 against 60 in the tail of 70, so it is chosen and used up
    // whole, with no free block split off.
    auto again = a.alloc_fixed(9);
    EXPECT_EQ(again.segment, y.segment);
    EXPECT_EQ(shape(a), (std::vector<std::pair<State, std::uint32_t>>{
                            {State::fixed, 10}, {State::fixed, 10}, {State::fixed, 10}, {State::free, 70}}));
    expect_tiled(a);
}

TEST_F(ArenaTest, FixedTakesTheSmallestSurplusFirstOnTies) {
    Arena a(200, 0);
    std::vector<ArenaGrant> g;
    // With headers the sizes are 20, 10, 12, 10, 12 and 10. The blocks of 10 stay allocated
    // between the others, so the holes made below cannot merge.
    for (std::uint32_t size : {19u, 9u, 11u, 9u, 11u, 9u}) g.push_back(a.alloc_fixed(size));
    a.free(g[0].segment);  // hole of 20
    a.free(g[2].segment);  // hole of 12
    a.free(g[4].segment);  // hole of 12, later
    // This needs 11 paragraphs. The holes of 20, 12 and 12 leave 9, 1 and 1 over and the tail of
    // 126 leaves 115, so the tie between the two holes of 12 goes to the lower address, header 30.
    auto r = a.alloc_fixed(10);
    EXPECT_EQ(r.segment, g[2].segment) << "the first of the two best holes";
    expect_tiled(a);
}

TEST_F(ArenaTest, FreeingNeighboursMergesThem) {
    Arena a(100, 0);
    auto x = a.alloc_fixed(9), y = a.alloc_fixed(9), z = a.alloc_fixed(9);
    a.free(x.segment);
    // y merges with the free block before it, 10 + 10 = 20; z still separates the result from the
    // tail.
    a.free(y.segment);
    EXPECT_EQ(shape(a), (std::vector<std::pair<State, std::uint32_t>>{
                            {State::free, 20}, {State::fixed, 10}, {State::free, 70}}));
    // Freeing z merges on both sides at once: 20 + 10 + 70 = 100.
    a.free(z.segment);
    EXPECT_EQ(shape(a), (std::vector<std::pair<State, std::uint32_t>>{{State::free, 100}}));
    expect_tiled(a);
}

TEST_F(ArenaTest, MovableBlocksLieAtTheTopFixedAtTheBottom) {
    Arena a(100, 0);
    auto m = a.alloc_movable(9, note_release);
    auto f = a.alloc_fixed(9);
    // The block of 10 is cut from the top of the free 100, so its header is at 90 and its data at
    // 91.
    EXPECT_EQ(m.segment, 91u);
    EXPECT_EQ(f.segment, 1u);
    EXPECT_EQ(shape(a), (std::vector<std::pair<State, std::uint32_t>>{
                            {State::fixed, 10}, {State::free, 80}, {State::movable, 10}}));
}

TEST_F(ArenaTest, MovableRequestTakesBackTheLeastRecentlyUsed) {
    Arena a(60, 0);
    a.alloc_fixed(39);                        // 40 fixed, 20 left
    auto first = a.alloc_movable(9, note_release);
    auto second = a.alloc_movable(9, note_release);
    EXPECT_TRUE(released.empty());
    // Nothing is free now. The stamps are 0 for first and 1 for second, and first makes exactly
    // the 10 paragraphs needed, so third gets the same segment.
    auto third = a.alloc_movable(9, note_release);
    EXPECT_EQ(released, (std::vector<std::uint32_t>{first.segment})) << "the older one goes";
    EXPECT_EQ(third.segment, first.segment);
    released.clear();
    // The touch raises second's stamp from 1 to 3, past third's 2; without it second would be the
    // next to go.
    a.touch(second.segment);  // second becomes the youngest
    auto fourth = a.alloc_movable(9, note_release);
    EXPECT_EQ(released, (std::vector<std::uint32_t>{third.segment}));
    EXPECT_EQ(fourth.segment, third.segment);
    expect_tiled(a);
}

TEST_F(ArenaTest, EqualAgeTakesTheLaterBlock) {
    Arena a(40, 0);
    // A fixed block to touch: that advances the use counter without restamping the movable block
    // x.
    auto f = a.alloc_fixed(19);
    auto x = a.alloc_movable(9, note_release);  // stamp 0, at the top
    // Run the 16-bit use counter round to 0, so the next block gets stamp 0 too.
    for (int i = 0; i < 65535; ++i) a.touch(f.segment);
    // Allocating x moved the counter to 1, and 65535 touches bring it to 65536, which is 0 in 16
    // bits.
    EXPECT_EQ(a.use_counter(), 0);
    auto y = a.alloc_movable(9, note_release);  // stamp 0, below x
    ASSERT_LT(y.segment, x.segment);
    // Both stamps are 0 and the counter is 1, so both ages are 1. The tie is settled by address: x
    // at header 30 goes, not y at 20, although y was allocated later.
    a.alloc_movable(9, note_release);
    EXPECT_EQ(released, (std::vector<std::uint32_t>{x.segment})) << "equal age: the later block in the chain";
}

TEST_F(ArenaTest, LockedMovableBlocksAreNeverTaken) {
    Arena a(60, 0);
    a.alloc_fixed(39);
    auto first = a.alloc_movable(9, note_release);
    auto second = a.alloc_movable(9, note_release);
    // first is the oldest and would be the victim; the lock makes the search pass on to second.
    a.lock(first.segment);
    auto third = a.alloc_movable(9, note_release);
    EXPECT_EQ(released, (std::vector<std::uint32_t>{second.segment}));
    a.lock(third.segment);
    // Both movable blocks are locked and this arena was made without a reserve block, so nothing
    // is left to hand out.
    EXPECT_TRUE(end.run([&] { a.alloc_movable(9, note_release); }));
    EXPECT_EQ(end.error(), 273);
    EXPECT_TRUE(end.run([&] { a.free(first.segment); }));
    EXPECT_EQ(end.error(), 288);
    // The refused free left the block allocated, so the same free succeeds once the lock is gone.
    a.unlock(first.segment);
    EXPECT_FALSE(end.run([&] { a.free(first.segment); }));
    expect_tiled(a);
}

// A lock keeps a block from being taken, not its age: unlocked again, an old
// block is the oldest still, and one touched while locked is the youngest.
TEST_F(ArenaTest, UnlockingKeepsTheBlocksAge) {
    Arena a(70, 0);
    a.alloc_fixed(39);  // 40 fixed, 30 left: three blocks of 10
    auto oldest = a.alloc_movable(9, note_release);
    auto middle = a.alloc_movable(9, note_release);
    auto young = a.alloc_movable(9, note_release);
    a.lock(oldest.segment);
    // The stamps are 0, 1 and 2. With the 0 locked, middle is taken and next gets its place with
    // stamp 3.
    auto next = a.alloc_movable(9, note_release);
    EXPECT_EQ(released, (std::vector<std::uint32_t>{middle.segment})) << "the locked oldest is passed over";
    a.unlock(oldest.segment);
    released.clear();
    auto again = a.alloc_movable(9, note_release);
    EXPECT_EQ(released, (std::vector<std::uint32_t>{oldest.segment})) << "unlocked, it is the oldest again";
    // young has stamp 2 and would be the next victim. Touching it under the lock must move it to
    // 5, which leaves next, with 3, as the oldest.
    a.lock(young.segment);
    a.touch(young.segment);
    a.unlock(young.segment);
    released.clear();
    a.alloc_movable(9, note_release);
    EXPECT_EQ(released, (std::vector<std::uint32_t>{next.segment})) << "touched while locked: the youngest";
    (void)again;
    expect_tiled(a);
}

TEST_F(ArenaTest, ReserveBlockGoesToTheLatestRequestWithoutRoom) {
    Arena a(200, 0x10);  // reserve of 16 data paragraphs, fixed at the bottom
    EXPECT_EQ(a.reserve_segment(), 1u);
    // The reserve takes 17 paragraphs with its header; 182 data paragraphs and one header fill the
    // other 183, so every movable request below falls back on the reserve.
    a.alloc_fixed(200 - 17 - 1);  // everything else
    auto r1 = a.alloc_movable(8, note_release);
    EXPECT_EQ(r1.segment, a.reserve_segment());
    EXPECT_EQ(r1.paragraphs, 0x10u) << "the whole reserve";
    EXPECT_TRUE(released.empty());
    // Asks for exactly the reserve's 16 data paragraphs, the largest request it can serve.
    auto r2 = a.alloc_movable(0x10, note_other);
    EXPECT_EQ(r2.segment, a.reserve_segment());
    EXPECT_EQ(released, (std::vector<std::uint32_t>{a.reserve_segment()})) << "the old owner is told";
    EXPECT_TRUE(end.run([&] { a.alloc_movable(0x11, note_release); }));
    EXPECT_EQ(end.error(), 273) << "larger than the reserve";
    // Freeing only clears the owner; the block stays allocated.
    a.free(r2.segment);
    auto r3 = a.alloc_movable(1, note_release);
    EXPECT_EQ(r3.segment, a.reserve_segment());
    // note_other owned the block during the refused request for 0x11 as well, so this also shows
    // that a request too large for the reserve does not drive its owner out.
    EXPECT_TRUE(released_other.empty()) << "a freed owner is not told again";
    // A locked reserve block is neither freed nor handed on.
    a.lock(r3.segment);
    EXPECT_TRUE(end.run([&] { a.free(r3.segment); }));
    EXPECT_EQ(end.error(), 288);
    EXPECT_TRUE(end.run([&] { a.alloc_movable(1, note_other); }));
    EXPECT_EQ(end.error(), 273);
    EXPECT_TRUE(released_other.empty());
    expect_tiled(a);
}

TEST_F(ArenaTest, FixedRequestDiscardsMovableBlocksPassingLockedOnes) {
    Arena a(100, 0);
    a.alloc_fixed(29);                               // 30
    auto m1 = a.alloc_movable(19, note_release);     // top 20: 80..100
    auto m2 = a.alloc_movable(19, note_release);     // 60..80
    auto m3 = a.alloc_movable(19, note_release);     // 40..60
    a.alloc_fixed(9);                                 // 30..40, all full now
    a.lock(m3.segment);
    // The walk starts at m3, at 40, passes over it and takes m2 back. That gives exactly the 20
    // paragraphs needed, so it stops before m1.
    auto f = a.alloc_fixed(19);
    EXPECT_EQ(released, (std::vector<std::uint32_t>{m2.segment})) << "m3 is locked, m2 is the first free-able";
    EXPECT_EQ(f.segment, m2.segment);
    released.clear();
    // Needs 16 paragraphs. The walk passes the locked m3 and the fixed f and takes m1 back; the
    // low 16 of its 20 are used and 4 stay free at the top.
    auto g = a.alloc_fixed(15);
    EXPECT_EQ(released, (std::vector<std::uint32_t>{m1.segment}));
    EXPECT_EQ(g.segment, m1.segment);
    // Needs 11, but only those 4 are free and m3 is still locked.
    EXPECT_TRUE(end.run([&] { a.alloc_fixed(10); }));
    EXPECT_EQ(end.error(), 273) << "only the locked block is left";
    expect_tiled(a);
}

// The release routine receives just a segment, so the arena it works on has to be reachable
// through a global.
Arena* self_freeing_arena = nullptr;
void free_myself(std::uint32_t seg) { self_freeing_arena->free(seg); }

TEST_F(ArenaTest, ReleaseRoutineThatFreesItsOwnBlockDoesNoHarm) {
    Arena a(40, 0);
    self_freeing_arena = &a;
    a.alloc_fixed(19);
    a.alloc_movable(9, free_myself);
    a.alloc_movable(9, note_release);
    // Takes back the block owned by free_myself, which frees it from within the take-back. The
    // block must not be merged or indexed twice: the chain ends as one fixed and two movable
    // blocks.
    auto g = a.alloc_movable(9, note_release);
    EXPECT_NE(g.segment, 0u);
    expect_tiled(a);
    EXPECT_EQ(a.blocks().size(), 3u);
}

TEST_F(ArenaTest, DiscardAllAndLargestFree) {
    Arena a(100, 0);
    a.alloc_fixed(19);
    auto m1 = a.alloc_movable(9, note_release);
    auto m2 = a.alloc_movable(9, note_release);
    // The answer counts the room held by movable blocks too: 79, although only 60 paragraphs are
    // free at this point.
    EXPECT_EQ(a.largest_free(), 100u - 20 - 1);
    EXPECT_EQ(a.discard_all_movable(), 21u);
    // The discard goes upward by address, so m2 at 80 is released before m1 at 90, the reverse of
    // their allocation.
    EXPECT_EQ(released, (std::vector<std::uint32_t>{m2.segment, m1.segment}));
    EXPECT_EQ(shape(a), (std::vector<std::pair<State, std::uint32_t>>{{State::fixed, 20}, {State::free, 80}}));
}

TEST_F(ArenaTest, NotABlockAndCorruptHeaders) {
    Arena a(100, 0);
    auto x = a.alloc_fixed(9);
    auto y = a.alloc_fixed(9);
    // This paragraph lies inside x's data, so no block begins there.
    EXPECT_TRUE(end.run([&] { a.free(x.segment + 3); }));
    EXPECT_EQ(end.error(), 274);
    a.free(x.segment);
    EXPECT_TRUE(end.run([&] { a.free(x.segment); }));
    EXPECT_EQ(end.error(), 274) << "freed twice";
    EXPECT_TRUE(end.run([&] { a.free(0); }));
    EXPECT_EQ(end.error(), 274);
    // An overrun of y's data tramples the next header (the free tail).
    std::memset(a.pointer(y.segment), 0x55, 9 * 16 + 4);
    // y's 9 paragraphs are 144 bytes; the 4 bytes beyond them overwrote the marker, the state and
    // half of the size of the next header. The request needs 51 paragraphs so that the free 10 at
    // the bottom cannot serve it and the damaged tail has to be examined.
    EXPECT_TRUE(end.run([&] { a.alloc_fixed(50); }));
    EXPECT_EQ(end.error(), 275);
    // y's own header destroyed: freeing it is freeing no block.
    std::memset(static_cast<char*>(a.pointer(y.segment)) - 16, 0, 16);
    // The header is the paragraph just before the data. With its marker gone the segment no longer
    // counts as a block, hence 274 and not the 275 of a walk.
    EXPECT_TRUE(end.run([&] { a.free(y.segment); }));
    EXPECT_EQ(end.error(), 274);
}

TEST_F(ArenaTest, ArenaFailureWhileReportingEndsWithNine) {
    // Static, so that the hooks below can reach the arena without capturing it.
    static Arena* tiny = nullptr;
    Arena a(20, 0);
    tiny = &a;
    // The request cannot fit and fails with 273 while 302 is being reported, so the program ends
    // with 9 and the last error stays 302.
    settings.error_handler_hook = [] { tiny->alloc_fixed(100); };
    EXPECT_TRUE(end.run([] { runtime_error(302); }));
    EXPECT_EQ(end.exit_code(), 9);
    EXPECT_EQ(settings.last_runtime_error, 302);
    // Error 274 during a report makes the free do nothing, so the report of 302 runs on to its own
    // exit code 1.
    settings.error_handler_hook = [] { tiny->free(12345); };  // 274: only ignored
    EXPECT_TRUE(end.run([] { runtime_error(302); }));
    EXPECT_EQ(end.exit_code(), 1);
    // The settings are shared by the whole program; a hook left here would run in later tests.
    settings.error_handler_hook = nullptr;
}

TEST_F(ArenaTest, FunctionNumbersZeroAndThreeEndWithNine) {
    // 6 stands for the numbers that no function has. The zero error below shows that the end does
    // not go through a runtime error.
    for (std::uint16_t fn : {0, 3, 6}) {
        EXPECT_TRUE(end.run([&] { mem_alloc(fn, 1); }));
        EXPECT_EQ(end.exit_code(), 9);
        EXPECT_EQ(end.output(), "") << "no message";
        EXPECT_EQ(end.error(), 0);
    }
}

TEST_F(ArenaTest, EntryFunctionsAndWorkBuffer) {
    // Installing an arena also clears the work buffer pointer, so the buffer used below is made in
    // this arena. The previous one is kept to be put back at the end.
    auto previous = install_arena(std::make_unique<Arena>(4096, 0x400));
    auto f = mem_alloc(1, 10);
    EXPECT_EQ(f.data, mem_pointer(f.segment));
    auto m = mem_alloc(2, 10, note_release);
    EXPECT_EQ(m.paragraphs, 10u);
    EXPECT_EQ(mem_alloc(5).paragraphs, arena().largest_free());
    EXPECT_NE(mem_alloc(4).segment, 0u);
    // The reserve block has no owner yet, so m's routine is the only one called.
    EXPECT_EQ(released, (std::vector<std::uint32_t>{m.segment}));
    std::uint8_t* w = work_buffer();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(arena().segment_of(w), work_buffer_segment());
    // Fills the buffer to its last byte; the walk that follows would find the next header damaged
    // if the block were too short.
    std::memset(w, 0xAA, work_buffer_bytes);
    expect_tiled(arena());
    install_arena(std::move(previous));
}

TEST_F(ArenaTest, SizeFromTheEnvironment) {
    struct Case {
        const char* value;
        std::uint32_t mib;
    };
    // Covers both ends of the range, 0 and 99999 being outside 1 to 32767, and a number followed
    // by a letter, which is refused as a whole.
    for (Case c : {Case{nullptr, 64}, Case{"16", 16}, Case{"1", 1}, Case{"0", 64}, Case{"abc", 64},
                   Case{"12x", 64}, Case{"99999", 64}, Case{"", 64}}) {
        if (c.value)
            setenv("ZAM_MEMORY", c.value, 1);
        else
            unsetenv("ZAM_MEMORY");
        // One MiB is 65536 paragraphs of 16 bytes.
        EXPECT_EQ(arena_paragraphs_from_environment(), c.mib * 65536u) << (c.value ? c.value : "unset");
    }
    unsetenv("ZAM_MEMORY");
    Arena big(arena_paragraphs_from_environment());  // 64 MiB reserved, touched only where used
    EXPECT_EQ(big.top_paragraphs(), 64u * 65536u);
}

// Random operations keep headers and indexes in step.
std::vector<std::uint32_t> live_movable;
// Plays the owner that forgets its segment. It serves as the release routine and is also called
// directly before a free by the owner.
void drop_live(std::uint32_t seg) {
    released.push_back(seg);
    auto it = std::find(live_movable.begin(), live_movable.end(), seg);
    if (it != live_movable.end()) live_movable.erase(it);
}

// The victim a movable request of n data paragraphs must take, found by a
// plain walk: the unlocked movable block with the greatest 16-bit age, the
// later one on equal age; 0 when none.
std::uint32_t walked_victim(const Arena& a, std::uint32_t n) {
    std::uint32_t victim = 0;
    std::uint16_t victim_age = 0;
    for (const auto& b : a.blocks()) {
        // The request counts data paragraphs and b.size includes the header, hence n + 1.
        if (b.state != State::movable || b.locks != 0 || b.size < n + 1) continue;
        // The cast keeps the age right across a wrap: counter 2 and stamp 65535 give 3.
        const auto age = static_cast<std::uint16_t>(a.use_counter() - b.stamp);
        // The walk goes upward by address, so taking equal ages as well leaves the later block as
        // the answer.
        if (victim == 0 || age >= victim_age) {
            victim = b.header + 1;
            victim_age = age;
        }
    }
    return victim;
}

TEST_F(ArenaTest, RandomOperationsKeepTheChainTiled) {
    Arena a(5000, 0x20);
    // The fixed seed gives the same sequence in each run, so a failing step can be repeated.
    std::mt19937 rng(7);
    std::vector<std::uint32_t> fixed;
    live_movable.clear();
    // A movable request that takes a block back (not the reserve) takes the
    // one a plain walk names.
    auto alloc_movable_checked = [&](std::uint32_t size) {
        // Must come before the request, which changes the chain, the stamps and the counter.
        const std::uint32_t expected = walked_victim(a, size);
        released.clear();
        auto g = a.alloc_movable(size, drop_live);
        // Handing on the reserve calls its old owner too, and the age rule does not apply to that,
        // so its segment is left out of the comparison.
        for (std::uint32_t seg : released)
            if (seg != a.reserve_segment()) EXPECT_EQ(seg, expected);
        return g;
    };
    for (int step = 0; step < 3000; ++step) {
        int op = int(rng() % 7);
        std::uint32_t size = rng() % 60;
        // 0 means nothing is locked in this step, as no data segment is 0.
        std::uint32_t locked = 0;
        // Now and then run the 16-bit use counter past a wrap, so that the
        // blocks' ages go round.
        if (step % 700 == 350 && !fixed.empty())
            for (int i = 0; i < 40000; ++i) a.touch(fixed.front());
        bool ended = end.run([&] {
            if (op == 0) {
                // The segment is stored only when the request succeeds; one that ends with 273
                // adds nothing to the list.
                fixed.push_back(a.alloc_fixed(size).segment);
            } else if (op <= 2) {
                auto g = alloc_movable_checked(size);
                live_movable.push_back(g.segment);
            } else if (op == 3 && !fixed.empty()) {
                std::size_t i = rng() % fixed.size();
                std::uint32_t seg = fixed[i];
                fixed.erase(fixed.begin() + long(i));
                a.free(seg);
            } else if (op == 4 && !live_movable.empty()) {
                std::uint32_t seg = live_movable[rng() % live_movable.size()];
                // The entry is removed by hand, because an owner's own free is not a take-back and
                // the list would keep a dead segment.
                drop_live(seg);
                a.free(seg);
            } else if (op == 5 && !live_movable.empty()) {
                a.touch(live_movable[rng() % live_movable.size()]);
            } else if (op == 6 && !live_movable.empty()) {
                locked = live_movable[rng() % live_movable.size()];
                // The lock is held across the request, so the victim has to be another block.
                a.lock(locked);
                live_movable.push_back(alloc_movable_checked(size).segment);
            }
        });
        // Outside the captured call, so the lock is undone even when the request ended with 273;
        // otherwise later frees of this block would get 288.
        if (locked) a.unlock(locked);
        if (ended) {
            // Running out of room is the one failure allowed. A 274 or 288 would mean that the
            // lists and the arena disagree about which blocks live or are locked.
            ASSERT_EQ(end.error(), 273) << "step " << step;
        }
        expect_tiled(a);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace zam
