// New memos of a table held exclusively wait in the memo file's write-behind
// buffer: the file ends up byte for byte as when every memo is written at
// once (shared use), reads and PACK find the waiting memos, FLUSH, close and
// a fetch of a waiting memo's number write them out, and a failed write-out
// is a runtime error that loses no memo reported as saved.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/settings.hpp"
#include "runtime/platform/testing/dos_fault_injection.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_buffer.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/memo_testsupport.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/pack_table.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_lock.hpp"

namespace zam::testing {
namespace {

// Memo i: its own text, from a few bytes to three blocks; some end right at
// a block boundary (the second 1Ah then takes a block more).
std::string memo_text(int i) {
    static const std::size_t lengths[] = {3, 509, 510, 511, 700, 1021, 1022, 1400, 40, 90};
    std::string t = "Nr " + std::to_string(i) + " ";
    const std::size_t want = lengths[i % 10] + static_cast<std::size_t>(i % 7);
    t += std::string(want > t.size() ? want - t.size() : 0, static_cast<char>('a' + i % 26));
    return t;
}

// What memo_read_line gives back for a memo written by write_memo: its
// first line, the final line end a blank, cut at 255.
std::string first_line(const std::string& text) { return (text + " ").substr(0, 255); }

class MemoWriteBehindTest : public ::testing::Test {
protected:
    ScratchDir dir;
    MemoTestSettings fresh;
    AddressTable adr;

    void SetUp() override {
        settings.safety_on = 0;
        create_table(adr.def, "ADR");
    }
    bool shared() const { return adr.def.work_area->shared == 1; }
    // APPEND BLANK and REPLACE comment with `text` through the line-wise
    // operations (the new record stays locked in shared use until unlock).
    void append_memo(const std::string& text) {
        append_blank(adr.def);
        fetch_fields({&adr.comment});
        write_memo(text);
        if (shared()) unlock(adr.def);
    }
    void write_memo(const std::string& text) {
        memo_open(adr.comment, kMemoWrite);
        memo_write(adr.comment, text.c_str());
        memo_close(adr.comment);
    }
    std::string read_memo(std::uint32_t recno) {
        go_record(adr.def, recno);
        fetch_fields({&adr.comment});
        if (memo_exists(adr.comment) == 0) return "<none>";
        memo_open(adr.comment, kMemoRead);
        char line[256];
        memo_read_line(adr.comment, line);
        memo_close(adr.comment);
        return line;
    }
    std::uint32_t block_of(std::uint32_t recno) {
        go_record(adr.def, recno);
        fetch_fields({&adr.comment});
        return adr.comment.value.block;
    }
    // Appends, reads and rewrites in place and at the end, over more than
    // the buffer holds, and a memo longer than the whole buffer.
    void mixed_work() {
        use_table(adr.def);
        for (int i = 1; i <= 150; ++i) append_memo(memo_text(i));
        EXPECT_EQ(read_memo(148), first_line(memo_text(148)));  // one still waiting
        go_record(adr.def, 149);                                 // in place over waiting bytes
        if (shared()) lock_record(&adr.def);
        fetch_fields({&adr.comment});
        write_memo("kurz");
        go_record(adr.def, 3);                                   // moves to the end
        if (shared()) lock_record(&adr.def);
        fetch_fields({&adr.comment});
        write_memo(std::string(1500, 'L'));
        if (shared()) unlock(adr.def);
        // Saved twice from one buffer, as the editor may: the second, shorter
        // text goes in place, over the first while that one still waits.
        append_blank(adr.def);
        fetch_fields({&adr.comment});
        memo_allocate(adr.comment, 1);
        MemoBuffer& b = *adr.comment.value.buffer;
        for (const char* text : {"zweimal gespeichert, erst lang", "dann kurz"}) {
            const std::size_t n = std::strlen(text);
            std::memcpy(b.text, text, n + 1);
            b.length = static_cast<std::uint32_t>(n + 1);
            b.line_form = 1;
            b.modified = 1;
            memo_save(adr.comment);
        }
        memo_free(adr.comment);
        if (shared()) unlock(adr.def);
        settings.memo_capacity = 65535;  // full, this memo needs more than 64 KiB
        std::string big;
        for (int k = 0; big.size() + 255 <= 65534; ++k) big += std::string(254, static_cast<char>('A' + k % 26)) + "\r";
        big += std::string(65534 - big.size(), 'z');
        append_memo(big);
        settings.memo_capacity = 5120;
        for (int i = 151; i <= 300; ++i) append_memo(memo_text(i));
        close_table(adr.def);
    }
};

TEST_F(MemoWriteBehindTest, ExclusiveUseLeavesTheSameMemoFileAsWritingEachMemoAtOnce) {
    settings.exclusive_on = 0;
    mixed_work();
    const std::string at_once = read_file("ADR.dbt");
    ASSERT_GT(at_once.size(), 300u * 512);
    ASSERT_EQ(runtime_error_in([&] { create_table(adr.def, "ADR"); }), 0);
    settings.exclusive_on = 1;
    mixed_work();
    EXPECT_TRUE(read_file("ADR.dbt") == at_once) << "the memo files differ";
    use_table(adr.def);
    for (std::uint32_t r : {1u, 2u, 4u, 150u, 153u, 302u}) {
        const int i = r <= 150 ? static_cast<int>(r) : static_cast<int>(r) - 2;
        EXPECT_EQ(read_memo(r), first_line(memo_text(i))) << "record " << r;
    }
    EXPECT_EQ(read_memo(149), "kurz ");
    EXPECT_EQ(read_memo(3), std::string(255, 'L'));
    EXPECT_EQ(read_memo(151), "dann kurz ");
}

// The points where waiting memos must be in the file.
TEST_F(MemoWriteBehindTest, FlushAFetchOfAWaitingMemoReadsAndPackFindThem) {
    use_table(adr.def);
    for (int i = 1; i <= 4; ++i) append_memo(memo_text(i));
    const std::uint64_t before = file_size("ADR.dbt");
    flush_table(adr.def);  // FLUSH: the memos and block 0's next free block
    std::string memo = read_file("ADR.dbt");
    EXPECT_GT(memo.size(), before);
    EXPECT_EQ(memo.size() % 512, 0u);
    EXPECT_EQ(memo.substr(0, 4), std::string(1, static_cast<char>(memo.size() / 512)) + std::string(3, '\0'));
    EXPECT_EQ(memo_block(memo, block_of(4), 6), "Nr 4 e");

    append_memo("gleich gelesen");
    const std::uint32_t fifth = block_of(5);  // the program holds its number now
    EXPECT_EQ(memo_block(read_file("ADR.dbt"), fifth, 15), "gleich gelesen ");

    append_memo("ohne FETCH gelesen");
    memo_open(adr.comment, kMemoRead);  // the number memo_save left in the field
    char line[256];
    memo_read_line(adr.comment, line);
    memo_close(adr.comment);
    EXPECT_STREQ(line, "ohne FETCH gelesen ");

    for (int i = 7; i <= 20; ++i) append_memo(memo_text(i));
    go_record(adr.def, 7);
    delete_record(adr.def);
    pack_table(adr.def);  // copies from the old file: the waiting memos too
    EXPECT_EQ(record_count_of(&adr.def), 19u);
    append_memo("nach PACK");  // the end of the new file
    close_table(adr.def);
    use_table(adr.def);
    for (std::uint32_t r = 1; r <= 19; ++r) {
        const int i = r < 7 ? static_cast<int>(r) : static_cast<int>(r) + 1;
        const std::string want = i == 5 ? "gleich gelesen " : i == 6 ? "ohne FETCH gelesen " : first_line(memo_text(i));
        EXPECT_EQ(read_memo(r), want) << "record " << r;
    }
    EXPECT_EQ(read_memo(20), "nach PACK ");
    const std::string packed = read_file("ADR.dbt");
    EXPECT_EQ(packed.substr(0, 4), std::string(1, static_cast<char>(packed.size() / 512)) + std::string(3, '\0'));
}

// A short write when the buffer goes out - to make room, or at close - is
// runtime error 294: the memo that needed the room is not stored, and the
// waiting ones reach the file when the write-out is tried again.
TEST_F(MemoWriteBehindTest, ShortWriteOfTheBufferIsError294AndTheWaitingMemosSurvive) {
    use_table(adr.def);
    const int fill = static_cast<int>(kMemoWriteBehindBytes / 512);  // one block each
    for (int i = 1; i <= fill; ++i) append_memo("Memo " + std::to_string(i));
    append_blank(adr.def);
    fetch_fields({&adr.comment});
    {
        ScopedDosServices<DosFaults> faults;
        faults->short_write(1, 100);
        EXPECT_EQ(runtime_error_in([&] { write_memo("braucht Platz"); }), 294);
        EXPECT_TRUE(faults->fired());
    }
    memo_free(adr.comment);
    EXPECT_EQ(block_of(static_cast<std::uint32_t>(fill) + 1), 0u);  // not stored
    append_memo("noch einer");
    for (int n = 1;; ++n) {  // a failing close, at each of its writes
        SCOPED_TRACE(n);
        ScopedDosServices<DosFaults> faults;
        faults->short_write(n, 0);
        const int error = runtime_error_in([&] { close_table(adr.def); });
        if (!faults->fired()) {
            EXPECT_EQ(error, 0);
            break;
        }
        EXPECT_EQ(error, 294);
        ASSERT_NE(adr.def.work_area, nullptr);  // still open: closed again
    }
    ASSERT_EQ(adr.def.work_area, nullptr);
    use_table(adr.def);
    for (int i = 1; i <= fill; i += 31)
        EXPECT_EQ(read_memo(static_cast<std::uint32_t>(i)), "Memo " + std::to_string(i) + " ");
    EXPECT_EQ(read_memo(static_cast<std::uint32_t>(fill)), "Memo " + std::to_string(fill) + " ");
    EXPECT_EQ(read_memo(static_cast<std::uint32_t>(fill) + 1), "<none>");
    EXPECT_EQ(read_memo(static_cast<std::uint32_t>(fill) + 2), "noch einer ");
    const std::string memo = read_file("ADR.dbt");
    EXPECT_EQ(memo.size(), (static_cast<std::size_t>(fill) + 2) * 512);
}

}  // namespace
}  // namespace zam::testing
