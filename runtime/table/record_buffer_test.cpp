// The block cache and the single record buffer.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/core/arena.hpp"
#include "runtime/platform/testing/dos_fault_injection.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/pack_table.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_lock.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/table/table_test_env.hpp"

namespace zam {
namespace {

using testing::FieldLayout;
using testing::read_file;
using testing::record_bytes;
using testing::table_bytes;
using testing::TableTest;
using testing::write_file;

// Record length 100: the deletion flag and one field of 99.
const std::vector<FieldLayout> kFields = {{"TEXT", 'C', 99}};

class BufferTest : public TableTest {
protected:
    void make(int n) {
        std::vector<std::string> recs;
        for (int i = 1; i <= n; ++i) recs.push_back(record_bytes(kFields, {"R" + std::to_string(i)}));
        write_file("T.DBF", table_bytes(kFields, recs));
    }
    std::string value() {
        fetch_fields({&text});
        std::string s = text.value;
        return s.substr(0, s.find(' '));
    }
    CharField<99> text{"text"};
    TableDef t{"T.DBF", {&text}};
};

TEST_F(BufferTest, AlignedBlocksOfOneSixtyThreeRecordsOneReadEach) {
    make(400);
    ScopedDosServices<DosFaults> count;
    use_table(t);
    const int before = count->calls(DosCall::read);
    go_record(t, 200);  // block of records 164..326
    EXPECT_EQ(value(), "R200");
    EXPECT_EQ(count->calls(DosCall::read), before + 1);
    RecordRef r = current_record(*t.work_area);
    EXPECT_EQ(r.count, 326u - 200 + 1);
    go_record(t, 164);
    EXPECT_EQ(value(), "R164");
    go_record(t, 326);
    EXPECT_EQ(value(), "R326");
    EXPECT_EQ(count->calls(DosCall::read), before + 1) << "same block, no read";
    go_record(t, 327);
    EXPECT_EQ(value(), "R327");
    EXPECT_EQ(count->calls(DosCall::read), before + 2);
    close_table(t);
}

TEST_F(BufferTest, LastBlockIsPaddedAndWrittenOnlyToTheCount) {
    make(170);  // the second block holds 164..170, then blanks
    std::string bytes = read_file("T.DBF");
    bytes += '\x1a';  // another program's end mark after the last record
    write_file("T.DBF", bytes);
    use_table(t);
    go_record(t, 170);
    std::strcpy(text.value, "changed");
    store_field(text);
    RecordRef r = current_record(*t.work_area);
    EXPECT_EQ(r.count, 326u - 170 + 1);
    EXPECT_EQ(std::string(r.bytes + 100, 100), std::string(100, ' ')) << "past the end: blanks";
    close_table(t);
    const std::string after = read_file("T.DBF");
    EXPECT_EQ(after.size(), bytes.size()) << "the 1Ah stays: nothing past record_count is written";
    EXPECT_EQ(after.substr(65 + 169 * 100, 8), " changed");
    use_table(t);
    append_blank(t);
    close_table(t);
    EXPECT_EQ(read_file("T.DBF").size(), 65u + 171 * 100) << "the append overwrote the 1Ah";
}

TEST_F(BufferTest, ChangesSurviveTheArenaTakingBlocksBack) {
    // An arena of 256 KiB holds only a few 16 KB cache blocks: appending
    // 3,000 records makes the arena take back (and write) older blocks.
    auto previous = install_arena(std::make_unique<Arena>(256 * 1024 / 16));
    {
        make(0);
        use_table(t);
        for (int i = 1; i <= 3000; ++i) {
            append_blank(t);
            std::snprintf(text.value, sizeof text.value, "N%d", i);
            store_field(text);
        }
        // Change an early record whose block has long been taken back.
        go_record(t, 5);
        EXPECT_EQ(value(), "N5");
        std::strcpy(text.value, "again");
        store_field(text);
        for (std::uint32_t n : {1u, 1000u, 2999u, 3000u}) {
            go_record(t, n);
            EXPECT_EQ(value(), "N" + std::to_string(n));
        }
        close_table(t);
        use_table(t);
        EXPECT_EQ(record_count_of(&t), 3000u);
        go_record(t, 5);
        EXPECT_EQ(value(), "again");
        go_record(t, 2345);
        EXPECT_EQ(value(), "N2345");
        close_table(t);
    }
    install_arena(std::move(previous));
}

// A flush writes changed blocks that follow each other in the file with one
// write (block-sized writes ending inside a page cost the system far more);
// a block not in the cache, or the shorter last block, ends a run.  A short
// write of a run is 294 and its blocks stay changed for the close.
TEST_F(BufferTest, FlushWritesFollowingChangedBlocksTogether) {
    const std::vector<std::uint32_t> changed = {10, 200, 400, 700, 990};  // blocks 1, 2, 3, 5, 7 (of 163 each)
    for (const bool short_write : {false, true}) {
        SCOPED_TRACE(short_write);
        make(1000);
        std::vector<std::string> want;
        for (std::uint32_t i = 1; i <= 1000; ++i) {
            const bool c = std::find(changed.begin(), changed.end(), i) != changed.end();
            want.push_back(record_bytes(kFields, {(c ? "C" : "R") + std::to_string(i)}));
        }
        use_table(t);
        for (std::uint32_t r : changed) {
            go_record(t, r);
            std::snprintf(text.value, sizeof text.value, "C%u", r);
            store_field(text);
        }
        ProcessEndCapture end;
        {
            ScopedDosServices<DosFaults> faults;
            if (short_write) faults->short_write(1, 10);
            const int before = faults->calls(DosCall::write);
            EXPECT_EQ(end.run([&] { flush_cache(t, 0); }), short_write) << "the process ended";
            if (!short_write) EXPECT_EQ(faults->calls(DosCall::write) - before, 3) << "1-3 together, 5, 7";
        }
        if (short_write) {
            EXPECT_EQ(end.error(), 294);
            EXPECT_EQ(t.work_area, nullptr) << "the program end closed the table";
        } else {
            close_table(t);
        }
        // The records as they should be (the header's date is the close's).
        const std::string got = read_file("T.DBF").substr(4), expected = table_bytes(kFields, want).substr(4);
        const auto at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
        EXPECT_TRUE(got == expected) << "first difference at byte " << (at.first - got.begin()) + 4;
    }
}

// A short write of a record from the single buffer (disk full) used to
// pass unreported: the program went on as if the change had been saved.
TEST_F(BufferTest, SingleRecordShortWriteIsError294NotIgnored) {
    make(3);
    settings.exclusive_on = 0;
    use_table(t);
    go_record(t, 2);
    ASSERT_EQ(lock_record(&t), 1);
    fetch_fields({&text});
    before_change(t);
    std::strcpy(text.value, "NEU");
    store_field(text);
    ProcessEndCapture end;
    {
        ScopedDosServices<DosFaults> faults;
        faults->short_write(1, 10);
        EXPECT_TRUE(end.run([&] { unlock(t); }));
        EXPECT_TRUE(faults->fired());
    }
    EXPECT_EQ(end.error(), 294);
    // Once there is room again the change is written by the next flush.
    end.run([&] { unlock(t); });
    close_table(t);
    EXPECT_NE(read_file("T.DBF").find("NEU"), std::string::npos);
}

TEST_F(BufferTest, SharedUnlockedRecordIsReadAtEveryAccess) {
    make(3);
    settings.exclusive_on = 0;
    use_table(t);
    EXPECT_EQ(t.work_area->cache_mode, 0);
    ScopedDosServices<DosFaults> count;
    go_record(t, 2);
    int reads = count->calls(DosCall::read);
    value();
    value();
    EXPECT_EQ(count->calls(DosCall::read), reads + 2);
    ASSERT_EQ(lock_record(&t), 1);
    reads = count->calls(DosCall::read);
    value();
    value();
    EXPECT_EQ(count->calls(DosCall::read), reads) << "locked: the buffered copy";
    unlock(t);
    ASSERT_EQ(lock_file(&t), 1);
    reads = count->calls(DosCall::read);
    value();
    EXPECT_EQ(count->calls(DosCall::read), reads);
    close_table(t);
}

// Single buffer of an exclusive table: records read forwards a few apart
// come from one read-ahead transfer, scattered ones are read alone, and a
// record written back is what the window then gives (it never goes stale).
// The write is held in the window; in a small arena the window is taken back
// under other requests, which writes it, and the records still read right.
TEST_F(BufferTest, ReadAheadWindowOnlyForForwardReadsAndNeverStale) {
    for (const bool small_arena : {false, true}) {
        SCOPED_TRACE(small_arena ? "small arena" : "default arena");
        std::unique_ptr<Arena> previous;
        if (small_arena) previous = install_arena(std::make_unique<Arena>(256 * 1024 / 16));
        make(400);
        use_table(t);
        use_single_buffer(*t.work_area);
        ScopedDosServices<DosFaults> count;
        go_record(t, 300);
        EXPECT_EQ(value(), "R300");
        go_record(t, 5);
        EXPECT_EQ(value(), "R5");
        int reads = count->calls(DosCall::read);
        go_record(t, 12);  // forwards: records 12..133 in one read
        EXPECT_EQ(value(), "R12");
        EXPECT_EQ(count->calls(DosCall::read), reads + 1);
        std::strcpy(text.value, "NEU19");
        go_record(t, 19);
        store_field(text);
        for (std::uint32_t r = 26; r <= 92; r += 7) {
            go_record(t, r);
            EXPECT_EQ(value(), "R" + std::to_string(r));
        }
        EXPECT_EQ(count->calls(DosCall::read), reads + 1) << "within the window, no read";
        EXPECT_EQ(read_file("T.DBF").find("NEU19"), std::string::npos) << "held in the window";
        go_record(t, 19);
        EXPECT_EQ(value(), "NEU19");
        if (small_arena) {
            // Other movable requests fill the arena: the window goes back
            // (and so do some of these blocks, which then are not freed).
            static std::vector<std::uint32_t> taken;
            taken.clear();
            std::vector<std::uint32_t> blocks;
            for (int i = 0; i < 40; ++i)
                blocks.push_back(alloc_movable(512, [](std::uint32_t seg) { taken.push_back(seg); }).segment);
            for (std::uint32_t b : blocks)
                if (std::find(taken.begin(), taken.end(), b) == taken.end()) mem_free(b);
            EXPECT_NE(read_file("T.DBF").find("NEU19"), std::string::npos) << "taken back: written first";
        }
        reads = count->calls(DosCall::read);
        go_record(t, 40);
        EXPECT_EQ(value(), "R40");
        EXPECT_EQ(count->calls(DosCall::read), reads + (small_arena ? 1 : 0)) << "window taken back: read again";
        reads = count->calls(DosCall::read);
        go_record(t, 200);  // far ahead: alone
        EXPECT_EQ(value(), "R200");
        go_record(t, 399);
        EXPECT_EQ(value(), "R399");
        EXPECT_EQ(count->calls(DosCall::read), reads + 2);
        close_table(t);
        if (small_arena) install_arena(std::move(previous));
    }
}

// DELETE of every 7th record through the single buffer (indexes open).  An
// exclusive table collects the flags in the read-ahead window and writes
// each window's changed span once; the index engine still hears of every
// record written.  A shared table (file locked) writes every record at once.
TEST_F(BufferTest, ForwardDeletesGoOutOneWritePerWindowOnlyWhenExclusive) {
    static int after_writes;
    for (const std::uint16_t exclusive : {1, 0}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        make(400);
        std::string expected = read_file("T.DBF");
        for (int r = 7; r <= 400; r += 7) expected[65 + (r - 1) * 100] = '*';
        settings.exclusive_on = exclusive;
        use_table(t);
        use_single_buffer(*t.work_area);
        if (!exclusive) {
            ASSERT_EQ(lock_file(&t), 1);
        }
        after_writes = 0;
        index_after_write_hook = [](WorkArea&) { ++after_writes; };
        t.work_area->index_count = 1;  // a stand-in index: only the after-write hook counts
        ScopedDosServices<DosFaults> count;
        for (std::uint32_t r = 7; r <= 400; r += 7) {
            go_record(t, r);
            delete_record(t);
        }
        go_record(t, 1);
        EXPECT_EQ(after_writes, 57) << "every flushed record reaches the index engine";
        if (exclusive) {
            // Record 7, the first read, goes alone; then windows of 122
            // records from 14, 140, 266 and 392: three replaced so far, the
            // last one still held.
            EXPECT_EQ(count->calls(DosCall::write), 1 + 3);
            EXPECT_NE(read_file("T.DBF"), expected);
            EXPECT_EQ(flush_cache(t, 0), 1);
            EXPECT_EQ(count->calls(DosCall::write), 1 + 4);
        } else {
            EXPECT_EQ(count->calls(DosCall::write), 57);
        }
        EXPECT_EQ(read_file("T.DBF"), expected);
        t.work_area->index_count = 0;
        reset_index_hooks();
        close_table(t);
        EXPECT_EQ(read_file("T.DBF"), expected);
    }
}

// Held changes reach the file before anything else touches it: the header
// write of FLUSH and of closing, a record read outside the window, PACK,
// which copies the file directly, and the switch to the block cache that
// index builds and REINDEX make (set_order 0) before they read the file.
// drop_cache (the file was replaced) drops them.
TEST_F(BufferTest, HeldWindowChangesGoOutBeforeTheFileIsUsedOtherwise) {
    enum class Then { flush_table, close, scattered_read, pack, block_cache, drop };
    for (const Then then :
         {Then::flush_table, Then::close, Then::scattered_read, Then::pack, Then::block_cache, Then::drop}) {
        SCOPED_TRACE(static_cast<int>(then));
        make(300);
        use_table(t);
        use_single_buffer(*t.work_area);
        go_record(t, 5);
        value();
        for (std::uint32_t r : {10u, 11u, 30u}) {  // forwards: the window from 10
            go_record(t, r);
            if (r == 30) {
                delete_record(t);
            } else {
                std::snprintf(text.value, sizeof text.value, "NEU%u", r);
                store_field(text);
            }
        }
        go_record(t, 12);
        const std::string held = read_file("T.DBF");
        ASSERT_EQ(held.find("NEU10"), std::string::npos);
        switch (then) {
            case Then::flush_table: flush_table(t); break;
            case Then::close: close_table(t); break;
            case Then::scattered_read:
                go_record(t, 250);
                EXPECT_EQ(value(), "R250");
                break;
            case Then::pack: pack_table(t); break;
            case Then::block_cache: use_block_cache(*t.work_area); break;
            case Then::drop: drop_cache(*t.work_area); break;
        }
        const std::string file = read_file("T.DBF");
        if (then == Then::drop) {
            EXPECT_EQ(file, held);
        } else if (then == Then::pack) {
            EXPECT_EQ(record_count_of(&t), 299u);
            EXPECT_EQ(file.substr(65 + 9 * 100, 7), " NEU10 ");
            EXPECT_EQ(file.substr(65 + 10 * 100, 7), " NEU11 ");
            EXPECT_EQ(file.substr(65 + 29 * 100, 5), " R31 ") << "record 30 packed away";
        } else {
            EXPECT_NE(file.find("NEU10"), std::string::npos);
            EXPECT_NE(file.find("NEU11"), std::string::npos);
            EXPECT_EQ(file[65 + 29 * 100], '*');
        }
        if (t.work_area != nullptr) close_table(t);
    }
}

// A short write (a full disk) when the window's changed span goes out is
// 294, wherever it goes out; the span stays changed, so the close at the
// program end writes it once there is room.
TEST_F(BufferTest, ShortWriteOfTheWindowIs294) {
    enum class Out { flush_cache, replaced, taken_back };
    for (const Out out : {Out::flush_cache, Out::replaced, Out::taken_back}) {
        SCOPED_TRACE(static_cast<int>(out));
        std::unique_ptr<Arena> previous;
        if (out == Out::taken_back) previous = install_arena(std::make_unique<Arena>(256 * 1024 / 16));
        make(400);
        use_table(t);
        use_single_buffer(*t.work_area);
        go_record(t, 5);
        value();
        go_record(t, 9);  // forwards: the window from 9
        std::strcpy(text.value, "VOLL");
        store_field(text);
        go_record(t, 10);
        ASSERT_EQ(read_file("T.DBF").find("VOLL"), std::string::npos);
        ProcessEndCapture end;
        {
            ScopedDosServices<DosFaults> faults;
            faults->short_write(1, 10);
            EXPECT_TRUE(end.run([&] {
                switch (out) {
                    case Out::flush_cache: flush_cache(t, 0); break;
                    case Out::replaced:
                        for (std::uint32_t r : {60u, 120u, 140u}) {  // the window (9..130) moves on
                            go_record(t, r);
                            value();
                        }
                        break;
                    case Out::taken_back:
                        for (int i = 0; i < 40; ++i) alloc_movable(512, [](std::uint32_t) {});
                        break;
                }
            }));
            EXPECT_TRUE(faults->fired());
        }
        EXPECT_EQ(end.error(), 294);
        EXPECT_EQ(t.work_area, nullptr) << "the program end closed the table";
        EXPECT_NE(read_file("T.DBF").find("VOLL"), std::string::npos) << "and wrote the change";
        if (out == Out::taken_back) install_arena(std::move(previous));
    }
}

TEST_F(BufferTest, FlushAtEndOfFileKeepsTheDirtyMark) {
    make(1);
    use_table(t);
    go_record(t, 2);
    store_field(text);
    flush_record(*t.work_area);
    EXPECT_EQ(t.work_area->record_dirty, 1);
    close_table(t);
}

TEST_F(BufferTest, ModeSwitchesKeepChanges) {
    make(5);
    use_table(t);
    go_record(t, 3);
    std::strcpy(text.value, "cached");
    store_field(text);
    use_single_buffer(*t.work_area);  // writes the changed block
    EXPECT_EQ(read_file("T.DBF").substr(65 + 200, 7), " cached");
    go_record(t, 4);
    std::strcpy(text.value, "single");
    store_field(text);
    use_block_cache(*t.work_area);  // flushes the record first
    EXPECT_EQ(read_file("T.DBF").substr(65 + 300, 7), " single");
    go_record(t, 4);
    EXPECT_EQ(value(), "single");
    drop_cache(*t.work_area);
    close_table(t);
}

}  // namespace
}  // namespace zam

namespace zam {
namespace {

// Record 3,000,000 of 1,000-byte records lies near 3 GB into the file: the
// header claims the records, the file is sparse up to there.
TEST_F(TableTest, RecordsPastTwoGigabytesAreOrdinary) {
    const std::vector<FieldLayout> wide = {{"TEXT", 'C', 200}, {"PAD", 'C', 200}, {"PAD2", 'C', 200},
                                         {"PAD3", 'C', 200}, {"PAD4", 'C', 199}};
    write_file("BIG.DBF", table_bytes(wide, {}, 3000000));
    CharField<200> big{"text"};
    TableDef t{"BIG.DBF", {&big}};
    for (std::uint16_t exclusive : {1, 0}) {
        settings.exclusive_on = exclusive;
        use_table(t);
        go_record(t, 2999999 + exclusive);
        if (exclusive == 0) {
            ASSERT_EQ(lock_record(&t), 1);
        }
        std::snprintf(big.value, sizeof big.value, "far %u", recno_of(&t));
        store_field(big);
        go_record(t, 1);
        close_table(t);
    }
    EXPECT_EQ(testing::file_size("BIG.DBF"), 193u + 3000000ull * 1000);
    settings.exclusive_on = 1;
    use_table(t);
    for (std::uint32_t n : {2999999u, 3000000u}) {
        go_record(t, n);
        fetch_fields({&big});
        EXPECT_EQ(std::string(big.value, 11), "far " + std::to_string(n)) << n;
    }
    close_table(t);
}

// A write that fails at any point of a fill and close ends with a runtime
// error, never a crash; what was written before stays readable.
class FailingWriteTest : public TableTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(FailingWriteTest, AtEveryPointEndsCleanly) {
    const std::vector<FieldLayout> f = {{"TEXT", 'C', 99}};
    for (int nth = 1;; ++nth) {
        // A fresh arena each round (GetParam() paragraphs; a small one makes
        // the arena take cache blocks back, so writes fail inside it too).
        auto previous = install_arena(std::make_unique<Arena>(GetParam()));
        write_file("T.DBF", table_bytes(f, {}));
        CharField<99> text{"text"};
        TableDef t{"T.DBF", {&text}};
        bool ended = false;
        bool fired = false;
        {
            ScopedDosServices<DosFaults> faults;
            faults->fail(DosCall::write, nth, dos_error::write_fault);
            ProcessEndCapture end;
            ended = end.run([&] {
                use_table(t);
                for (int i = 0; i < 3000; ++i) {
                    append_blank(t);
                    std::strcpy(text.value, "x");
                    store_field(text);
                }
                close_table(t);
            });
            fired = faults->fired();
            if (ended) {
                EXPECT_EQ(end.error(), dos_error::write_fault) << nth;
            }
        }
        EXPECT_EQ(t.work_area, nullptr) << nth;
        install_arena(std::move(previous));
        if (!fired) break;
        EXPECT_TRUE(ended) << nth;
        use_table(t);  // the file is still a table
        close_table(t);
    }
}

INSTANTIATE_TEST_SUITE_P(Arenas, FailingWriteTest, ::testing::Values(4u * 1024 * 1024, 256u * 1024 / 16));

}  // namespace
}  // namespace zam
