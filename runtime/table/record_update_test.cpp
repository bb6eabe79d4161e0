// APPEND BLANK, DELETE, RECALL, header maintenance, locks and index hooks.
#include <cstring>
#include <functional>

#include "runtime/platform/testing/dos_fault_injection.hpp"
#include "runtime/platform/testing/fixed_clock.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_lock.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/table/table_test_env.hpp"

namespace zam {
namespace {

using testing::FieldLayout;
using testing::file_size;
using testing::read_file;
using testing::record_bytes;
using testing::table_bytes;
using testing::TableTest;
using testing::write_file;

const std::vector<FieldLayout> kFields = {{"NAME", 'C', 8}, {"QTY", 'N', 4}};

std::uint32_t file_count(const std::string& bytes) {
    return get_u32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 4);
}

class UpdateTest : public TableTest {
protected:
    void make(int n) {
        std::vector<std::string> recs;
        for (int i = 1; i <= n; ++i) recs.push_back(record_bytes(kFields, {"R" + std::to_string(i), "   1"}));
        write_file("T.DBF", table_bytes(kFields, recs));
    }
    void replace_name(const char* v) {
        fetch_fields({&name});
        check_field_lock(name);
        before_change(t);
        std::strcpy(name.value, v);
        store_field(name);
    }
    CharField<8> name{"name"};
    NumField<4> qty{"qty"};
    TableDef t{"T.DBF", {&name, &qty}};
};

TEST_F(UpdateTest, ExclusiveAppendsReachTheHeaderAtClose) {
    make(2);
    const std::string before = read_file("T.DBF");
    use_table(t);
    append_blank(t);
    append_blank(t);
    append_blank(t);
    EXPECT_EQ(recno_of(&t), 5u);
    EXPECT_EQ(record_count_of(&t), 5u);
    fetch_fields({&name, &qty});
    EXPECT_STREQ(name.value, "        ");
    flush_cache(t, 0);
    EXPECT_EQ(file_count(read_file("T.DBF")), 2u) << "count on disk waits for close";
    close_table(t);
    const std::string after = read_file("T.DBF");
    EXPECT_EQ(file_count(after), 5u);
    EXPECT_EQ(after.substr(1, 3), before.substr(1, 3)) << "APPEND BLANK alone keeps the date";
    EXPECT_EQ(after.size(), before.size() + 3 * 13);
    EXPECT_EQ(after.substr(before.size()), std::string(39, ' '));
}

TEST_F(UpdateTest, StoredFieldDatesTheHeader) {
    make(1);
    ScopedFixedClock clock({2026, 12, 24, 4, 10, 0, 0, 0});
    use_table(t);
    replace_name("Neu");
    close_table(t);
    const std::string after = read_file("T.DBF");
    EXPECT_EQ(after.substr(1, 3), std::string("\x7e\x0c\x18", 3));  // 126 = 2026 - 1900
    EXPECT_EQ(after.substr(after.size() - 13, 9), " Neu     ");
}

TEST_F(UpdateTest, DeleteAndRecallAtEndAndInTheMiddle) {
    make(2);
    int before_calls = 0;
    static int* calls;
    calls = &before_calls;
    index_before_change_hook = [](TableDef&) { ++*calls; };
    use_table(t);
    go_record(t, 2);
    delete_record(t);
    EXPECT_EQ(deleted(&t), 1);
    EXPECT_EQ(before_calls, 1);
    go_record(t, 3);  // end of file
    delete_record(t);
    EXPECT_EQ(before_calls, 1) << "DELETE at end of file does nothing";
    recall_record(t);
    EXPECT_EQ(before_calls, 2) << "RECALL at end of file still tells the indexes";
    close_table(t);
    std::string file = read_file("T.DBF");
    EXPECT_EQ(file[file.size() - 13], '*');
    use_table(t);
    go_record(t, 2);
    recall_record(t);
    close_table(t);
    file = read_file("T.DBF");
    EXPECT_EQ(file[file.size() - 13], ' ');
}

TEST_F(UpdateTest, HooksSeeAppendsWritesAndMoves) {
    make(3);
    static int appends, writes, gotos;
    appends = writes = gotos = 0;
    index_append_hook = [](TableDef&) { ++appends; };
    index_after_write_hook = [](WorkArea&) { ++writes; };
    index_goto_hook = [](WorkArea&) { ++gotos; };
    use_table(t);
    t.work_area->index_count = 1;  // as if an index were open
    use_single_buffer(*t.work_area);
    append_blank(t);
    EXPECT_EQ(appends, 1);
    go_record(t, 1);
    EXPECT_EQ(writes, 1) << "the appended record was written back";
    EXPECT_EQ(gotos, 1);
    go_record(t, 2);
    EXPECT_EQ(writes, 1) << "a clean record is not written";
    t.work_area->index_count = 0;
    close_table(t);
    EXPECT_EQ(file_size("T.DBF"), 97u + 4 * 13);
}

TEST_F(UpdateTest, SharedLocksAndTheStoreCheck) {
    make(3);
    settings.exclusive_on = 0;
    use_table(t);
    ProcessEndCapture end;
    EXPECT_TRUE(end.run([&] { replace_name("x"); }));
    EXPECT_EQ(end.error(), 316);
    use_table(t);
    EXPECT_EQ(lock_file(&t), 1);
    replace_name("Datei");
    go_record(t, 2);
    replace_name("Zwei");
    unlock(t);
    EXPECT_EQ(t.work_area->lock_offset, 0u);
    go_record(t, 3);
    EXPECT_EQ(lock_record(&t), 1);
    EXPECT_EQ(t.work_area->lock_offset, kLockBase + 3);
    replace_name("Drei");
    go_record(t, 1);
    EXPECT_TRUE(end.run([&] { replace_name("x"); })) << "locked record 3, not 1";
    EXPECT_EQ(end.error(), 316);
    use_table(t);
    go_record(t, 4);  // end of file
    EXPECT_EQ(lock_file(&t), 1);
    EXPECT_EQ(lock_record(&t), 0) << "no record at end of file";
    EXPECT_EQ(t.work_area->lock_offset, 0u) << "the file lock went first";
    close_table(t);
    const std::string file = read_file("T.DBF");
    EXPECT_EQ(file.substr(97 + 1, 5), "Datei");
    EXPECT_EQ(file.substr(97 + 14, 4), "Zwei");
    EXPECT_EQ(file.substr(97 + 27, 4), "Drei");
}

TEST_F(UpdateTest, RelockingALockedChangedRecordKeepsTheChange) {
    make(2);
    settings.exclusive_on = 0;
    use_table(t);
    ASSERT_EQ(lock_record(&t), 1);
    replace_name("Neu");
    ASSERT_EQ(lock_record(&t), 1);  // again, as a program loop might
    fetch_fields({&name});
    EXPECT_STREQ(name.value, "Neu     ");
    close_table(t);
    EXPECT_EQ(read_file("T.DBF").substr(98, 3), "Neu");
}

TEST_F(UpdateTest, UnlockedSharedChangeIsReplacedByTheFile) {
    make(1);
    settings.exclusive_on = 0;
    use_table(t);
    delete_record(t);  // no lock: the flag lives only until the next access
    EXPECT_EQ(deleted(&t), 0);
    close_table(t);
    EXPECT_EQ(read_file("T.DBF")[97], ' ');
}

TEST_F(UpdateTest, LocksWithoutSharingSupportCountAsGranted) {
    make(1);
    struct NoShare : DosServicesWrapper {
        using DosServicesWrapper::DosServicesWrapper;
        DosStatus lock_region(DosHandle, std::uint32_t, std::uint32_t) override { return {1}; }
    };
    ScopedDosServices<NoShare> noshare;
    settings.exclusive_on = 0;
    use_table(t);
    EXPECT_EQ(lock_record(&t), 1);
    EXPECT_EQ(settings.lock_error, 0);
    close_table(t);
}

TEST_F(UpdateTest, RefusedLockCallsTheHook) {
    make(1);
    struct Refuse : DosServicesWrapper {
        using DosServicesWrapper::DosServicesWrapper;
        DosStatus lock_region(DosHandle, std::uint32_t, std::uint32_t) override { return {33}; }
    };
    static int hook_calls;
    hook_calls = 0;
    settings.lock_error_hook = [] { ++hook_calls; };
    settings.exclusive_on = 0;
    use_table(t);
    {
        ScopedDosServices<Refuse> refuse;
        EXPECT_EQ(lock_record(&t), 0);
        EXPECT_EQ(settings.lock_error, 33);
        EXPECT_EQ(hook_calls, 1);
        append_blank(t);  // header lock refused: nothing appended
        EXPECT_EQ(record_count_of(&t), 1u);
        EXPECT_EQ(hook_calls, 2);
    }
    close_table(t);
}

TEST_F(UpdateTest, SharedAppendUnderTheFileLockWritesRecordAndCount) {
    make(2);
    settings.exclusive_on = 0;
    use_table(t);
    ASSERT_EQ(lock_file(&t), 1);
    append_blank(t);
    EXPECT_EQ(recno_of(&t), 3u);
    EXPECT_EQ(t.work_area->lock_offset, kLockBase + 3) << "ends holding the new record's lock";
    const std::string file = read_file("T.DBF");
    EXPECT_EQ(file_count(file), 3u) << "count on disk at once in shared use";
    EXPECT_EQ(file.size(), 97u + 3 * 13);
    replace_name("Drei");
    close_table(t);
    EXPECT_EQ(read_file("T.DBF").substr(97 + 26, 5), " Drei");
}

TEST_F(UpdateTest, FlushTableBringsCountAndBlocksToTheFile) {
    make(1);
    use_table(t);
    append_blank(t);
    replace_name("Zwei");
    flush_table(t);
    const std::string file = read_file("T.DBF");
    EXPECT_EQ(file_count(file), 2u);
    EXPECT_EQ(file.substr(97 + 13, 5), " Zwei");
    EXPECT_NE(t.work_area, nullptr);
    close_table(t);
}

// Another program's locked change that lands between the re-read of an
// unlocked record and its write-back must survive: the unlocked copy is
// never written.
TEST_F(UpdateTest, UnlockedFlushDoesNotPutAnOldCopyOverALockedChange) {
    make(2);
    settings.exclusive_on = 0;
    CharField<8> other_name{"name"};
    TableDef other{"T.DBF", {&other_name}};
    use_table(other);
    use_table(t);
    struct Between : DosServicesWrapper {
        using DosServicesWrapper::DosServicesWrapper;
        std::function<void()> after_read;
        DosResult<std::uint32_t> read(DosHandle h, void* b, std::uint32_t n) override {
            auto r = DosServicesWrapper::read(h, b, n);
            if (after_read) {
                auto f = std::move(after_read);
                after_read = nullptr;
                f();
            }
            return r;
        }
    };
    std::strcpy(name.value, "stale");
    store_field(name);  // no lock: the change is the program's mistake
    ScopedDosServices<Between> between;
    between->after_read = [&] {
        go_record(other, 1);
        ASSERT_EQ(lock_record(&other), 1);
        std::strcpy(other_name.value, "fresh");
        store_field(other_name);
        unlock(other);
    };
    go_record(t, 2);  // flush_record re-reads record 1, the other writes, ...
    close_table(t);
    close_table(other);
    EXPECT_EQ(read_file("T.DBF").substr(98, 5), "fresh");
}

TEST_F(UpdateTest, SharedEofSeesAnotherAreasAppend) {
    make(3);
    settings.exclusive_on = 0;
    CharField<8> other_name{"name"};
    TableDef other{"T.DBF", {&other_name}};
    use_table(other);
    use_table(t);
    go_record(t, 3);
    append_blank(other);
    std::strcpy(other_name.value, "Vier");
    store_field(other_name);
    unlock(other);
    EXPECT_EQ(eof(&t), 0);
    EXPECT_EQ(record_count_of(&t), 4u) << "EOF() re-read the header";
    skip_records(t, 1);
    EXPECT_EQ(recno_of(&t), 4u);
    fetch_fields({&name});
    EXPECT_STREQ(name.value, "Vier    ");
    close_table(t);
    close_table(other);
    EXPECT_EQ(file_count(read_file("T.DBF")), 4u);
}

TEST_F(UpdateTest, ShortBlockWriteIs294) {
    make(1);
    use_table(t);
    append_blank(t);
    replace_name("x");
    ScopedDosServices<DosFaults> faults;
    faults->short_write(1, 5);
    ProcessEndCapture end;
    EXPECT_TRUE(end.run([&] { flush_cache(t, 0); }));
    EXPECT_EQ(end.error(), 294);
}

}  // namespace
}  // namespace zam
