// PACK: kept records and their memos, the memo file compacted on block
// boundaries, counts and position afterwards, the index rebuild seam, the
// failure paths (314, 28, 266) and a PACK killed at any write of its copy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/settings.hpp"
#include "runtime/platform/testing/dos_fault_injection.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_buffer.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/memo_testsupport.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/pack_table.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/work_area.hpp"

extern char** environ;

namespace zam::testing {
namespace {

// The memo of record i (none for some): lengths vary so that memos take one
// to three blocks.
std::string memo_text_of(int i) {
    if (i % 3 == 0) return "";
    std::string t = "Notiz " + std::to_string(i) + ":";
    t += std::string(static_cast<std::size_t>((i * 37) % 1100), static_cast<char>('a' + i % 26));
    return t;
}
bool deleted_of(int i) { return i % 4 == 0; }

// ADR with `n` records made through the engine; every fourth deleted.
void build_table(AddressTable& adr, int n) {
    settings.safety_on = 0;
    create_table(adr.def, "ADR");
    use_table(adr.def);
    for (int i = 1; i <= n; ++i) {
        append_blank(adr.def);
        fetch_fields({&adr.fname, &adr.comment});  // as a translated REPLACE does
        std::snprintf(adr.fname.value, sizeof adr.fname.value, "Name %d", i);
        store_field(adr.fname);
        const std::string memo = memo_text_of(i);
        if (!memo.empty()) {
            memo_open(adr.comment, kMemoWrite);
            memo_write(adr.comment, memo.c_str() + 0);
            memo_close(adr.comment);
        }
        if (deleted_of(i)) delete_record(adr.def);
    }
    close_table(adr.def);
}

// Checks that the open table holds exactly the kept records of a table of
// `n`, in order, with their memos.
void expect_packed(AddressTable& adr, int n) {
    std::vector<int> kept;
    for (int i = 1; i <= n; ++i)
        if (!deleted_of(i)) kept.push_back(i);
    ASSERT_EQ(record_count_of(&adr.def), kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        go_record(adr.def, static_cast<std::uint32_t>(k + 1));
        fetch_fields({&adr.fname, &adr.comment});
        EXPECT_EQ(std::string(adr.fname.value), "Name " + std::to_string(kept[k]) + std::string(25 - 5 - std::to_string(kept[k]).size(), ' '));
        EXPECT_EQ(deleted(&adr.def), 0);
        const std::string memo = memo_text_of(kept[k]);
        EXPECT_EQ(memo_exists(adr.comment), memo.empty() ? 0 : 1);
        if (memo.empty()) continue;
        memo_open(adr.comment, kMemoRead);
        char line[256];
        std::string text;
        while (!memo_at_end(adr.comment)) {
            memo_read_line(adr.comment, line);
            text += line;
        }
        memo_close(adr.comment);
        // Saved text ends its last line with a blank (the final-line rule);
        // read lines are cut at 255 characters.
        EXPECT_EQ(text, (memo + " ").substr(0, 255)) << "record " << kept[k];
    }
}

class PackTableTest : public ::testing::Test {
protected:
    ScratchDir dir;
    MemoTestSettings fresh;
    AddressTable adr;
};

TEST_F(PackTableTest, KeepsRecordsAndCompactsMemosOnBlockBoundaries) {
    build_table(adr, 30);
    use_table(adr.def);
    pack_table(adr.def);
    EXPECT_EQ(recno_of(&adr.def), 1u);
    expect_packed(adr, 30);
    close_table(adr.def);

    // The memo file: block 0 with the next free block, then the memos of the
    // kept records in record order, each from a block boundary, padded with 1Ah.
    const std::string memo = read_file("ADR.dbt");
    const std::string table = read_file("ADR.dbf");
    std::uint32_t expect_block = 1;
    for (int i = 1, k = 0; i <= 30; ++i) {
        if (deleted_of(i)) continue;
        const std::string field = table.substr(353 + std::size_t(k++) * 192 + 182, 10);
        const std::string text = memo_text_of(i);
        if (text.empty()) {
            EXPECT_EQ(field, std::string(10, ' '));
            continue;
        }
        EXPECT_EQ(std::stoul(field), expect_block) << "record " << i;
        const std::size_t stored = text.size() + 1;  // the final blank, no 1Ah
        const std::size_t blocks = (stored + 2 + 511) / 512;  // room for 1Ah 1Ah
        EXPECT_EQ(memo.substr(expect_block * 512, stored + 1), text.substr(0, text.size()) + " \x1a");
        const std::size_t end = (expect_block + blocks) * 512;
        EXPECT_EQ(memo.substr(expect_block * 512 + stored + 1, end - (expect_block * 512 + stored + 1)),
                  std::string(end - (expect_block * 512 + stored + 1), '\x1a'));
        expect_block += static_cast<std::uint32_t>(blocks);
    }
    EXPECT_EQ(memo.size(), std::size_t{expect_block} * 512);
    EXPECT_EQ(get_u32(reinterpret_cast<const std::uint8_t*>(memo.data())), expect_block);
    EXPECT_EQ(memo.substr(4, 508), std::string(508, '\0'));
    // Header: the new count; the file ends after the last record.
    EXPECT_EQ(get_u32(reinterpret_cast<const std::uint8_t*>(table.data()) + 4), 23u);
    EXPECT_EQ(table.size(), 353u + 23u * 192u);
    EXPECT_FALSE(std::filesystem::exists("$zzpack$.tmp"));
    EXPECT_FALSE(std::filesystem::exists("esber.bz2"));
}

TEST_F(PackTableTest, WithoutDeletedRecordsTheRecordsStayIdentical) {
    CharField<10> code{"code"};
    TableDef plain{"PLAIN", {&code}};
    settings.safety_on = 0;
    create_table(plain, "PLAIN");
    use_table(plain);
    for (const char* c : {"eins", "zwei", "drei"}) {
        append_blank(plain);
        std::strcpy(code.value, c);
        store_field(code);
    }
    close_table(plain);
    const std::string before = read_file("PLAIN.dbf");
    use_table(plain);
    pack_table(plain);
    close_table(plain);
    EXPECT_EQ(read_file("PLAIN.dbf"), before);
    EXPECT_FALSE(std::filesystem::exists("PLAIN.dbt"));
}

TEST_F(PackTableTest, AllDeletedLeavesHeaderOnlyAndEmptyTableOnlyRewritesTheHeader) {
    build_table(adr, 0);
    const std::string empty = read_file("ADR.dbf");
    use_table(adr.def);
    pack_table(adr.def);
    close_table(adr.def);
    EXPECT_EQ(read_file("ADR.dbf"), empty);

    use_table(adr.def);
    for (int i = 0; i < 3; ++i) {
        append_blank(adr.def);
        fetch_fields({&adr.comment});
        memo_open(adr.comment, kMemoWrite);
        memo_write(adr.comment, "weg");
        memo_close(adr.comment);
        delete_record(adr.def);
    }
    pack_table(adr.def);
    EXPECT_EQ(record_count_of(&adr.def), 0u);
    EXPECT_EQ(eof(&adr.def), 1);
    close_table(adr.def);
    EXPECT_EQ(read_file("ADR.dbf").size(), 353u);
    EXPECT_EQ(read_file("ADR.dbt"), std::string("\x01\0\0\0", 4) + std::string(508, '\0'));
}

TEST_F(PackTableTest, SharedTableIsError314AndNothingIsTouched) {
    build_table(adr, 8);
    const std::string before = read_file("ADR.dbf");
    settings.exclusive_on = 0;
    use_table(adr.def);
    EXPECT_EQ(runtime_error_in([&] { pack_table(adr.def); }), 314);
    close_table(adr.def);
    EXPECT_TRUE(read_file("ADR.dbf") == before);
}

int rebuilds = 0;
void count_rebuild(TableDef&) { ++rebuilds; }

TEST_F(PackTableTest, OpenIndexesAreRebuiltAfterTheFilesAreInPlace) {
    build_table(adr, 8);
    use_table(adr.def);
    rebuilds = 0;
    index_rebuild_hook = count_rebuild;
    WorkArea& area = work_area_of(adr.def);
    area.index_count = 1;  // as if one index were open
    area.order = 1;
    pack_table(adr.def);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(area.order, 1);
    area.index_count = 0;
    area.order = 0;
    pack_table(adr.def);  // no index: no rebuild
    EXPECT_EQ(rebuilds, 1);
    expect_packed(adr, 8);
}

// A disk that fills up at any write of the copy: error 28, both temporary
// files removed, the table and memo file unchanged and still usable.
TEST_F(PackTableTest, ShortWriteAtAnyPointIsError28WithOldFilesUnchanged) {
    settings.memo_capacity = 5120;
    build_table(adr, 400);
    const std::string table = read_file("ADR.dbf");
    const std::string memo = read_file("ADR.dbt");
    bool clean = false;
    for (int n = 1; !clean && n < 200; ++n) {
        SCOPED_TRACE(n);
        use_table(adr.def);
        int error = 0;
        bool fired = false;
        {
            ScopedDosServices<DosFaults> faults;
            faults->short_write(n, n % 3 == 0 ? 0 : 7);
            error = runtime_error_in([&] { pack_table(adr.def); });
            fired = faults->fired();
        }
        if (error == 28) {  // the table is still the old one, and works
            EXPECT_EQ(record_count_of(&adr.def), 400u);
            go_record(adr.def, 4);
            EXPECT_EQ(deleted(&adr.def), 1);
        }
        close_table(adr.def);
        if (read_file("ADR.dbf") == table) {
            EXPECT_EQ(error, 28);
            EXPECT_TRUE(read_file("ADR.dbt") == memo);
            EXPECT_FALSE(std::filesystem::exists("$zzpack$.tmp"));
            EXPECT_FALSE(std::filesystem::exists("esber.bz2"));
            continue;
        }
        // Past the renames (a short header write of the new table at most):
        // the packed files, complete.
        use_table(adr.def);
        expect_packed(adr, 400);
        close_table(adr.def);
        clean = !fired;
        write_file("ADR.dbf", table);
        write_file("ADR.dbt", memo);
    }
    EXPECT_TRUE(clean);
}

// The packed table's header (its new record count) is written after the
// renames; a failure there used to pass unreported, leaving a table whose
// header still counted the deleted records.
TEST_F(PackTableTest, PackHeaderWriteFailureIsReportedNotIgnored) {
    build_table(adr, 40);
    const std::string table = read_file("ADR.dbf");
    const std::string memo = read_file("ADR.dbt");
    int writes = 0;
    {
        use_table(adr.def);
        ScopedDosServices<DosFaults> count;
        EXPECT_EQ(runtime_error_in([&] { pack_table(adr.def); }), 0);
        writes = count->calls(DosCall::write);
        close_table(adr.def);
    }
    ASSERT_GT(writes, 1);
    write_file("ADR.dbf", table);
    write_file("ADR.dbt", memo);
    for (std::uint16_t code : {std::uint16_t(5), std::uint16_t(0)}) {
        SCOPED_TRACE(code);
        use_table(adr.def);
        int error = 0;
        {
            ScopedDosServices<DosFaults> faults;
            if (code != 0)
                faults->fail(DosCall::write, writes, code);
            else
                faults->short_write(writes, 3);  // the last write of PACK: the header
            error = runtime_error_in([&] { pack_table(adr.def); });
            EXPECT_TRUE(faults->fired());
        }
        EXPECT_EQ(error, code != 0 ? 5 : 294);
        close_table(adr.def);
        write_file("ADR.dbf", table);
        write_file("ADR.dbt", memo);
    }
}

TEST_F(PackTableTest, WriteFaultIsItsDosCodeAndDamagedMemoIs266) {
    build_table(adr, 40);
    const std::string table = read_file("ADR.dbf");
    use_table(adr.def);
    {
        ScopedDosServices<DosFaults> faults;
        faults->fail(DosCall::write, 4, dos_error::write_fault);
        EXPECT_EQ(runtime_error_in([&] { pack_table(adr.def); }), 29);
    }
    EXPECT_FALSE(std::filesystem::exists("$zzpack$.tmp"));
    close_table(adr.def);
    EXPECT_TRUE(read_file("ADR.dbf") == table);

    // A record pointing past the end of the memo file.
    std::string damaged = table;
    damaged.replace(353 + 182, 10, "     99999");
    write_file("ADR.dbf", damaged);
    use_table(adr.def);
    EXPECT_EQ(runtime_error_in([&] { pack_table(adr.def); }), 266);
    close_table(adr.def);
    EXPECT_TRUE(read_file("ADR.dbf") == damaged);
}

// The memo file's rename refused: nothing has changed, the old files are
// open again and the table goes on working.
TEST_F(PackTableTest, RefusedRenameLeavesTheOldFilesOpenAndUnchanged) {
    build_table(adr, 20);
    const std::string table = read_file("ADR.dbf");
    const std::string memo = read_file("ADR.dbt");
    use_table(adr.def);
    {
        ScopedDosServices<DosFaults> faults;
        faults->fail(DosCall::rename_replacing, 1, dos_error::access_denied);
        EXPECT_EQ(runtime_error_in([&] { pack_table(adr.def); }), 5);
    }
    EXPECT_TRUE(read_file("ADR.dbf") == table);
    EXPECT_TRUE(read_file("ADR.dbt") == memo);
    EXPECT_EQ(record_count_of(&adr.def), 20u);
    pack_table(adr.def);  // and again, now without the fault
    expect_packed(adr, 20);
}

// The copy handles block numbers in 32 bits: output past block 65,535.
TEST_F(PackTableTest, CopiedMemosBeyondBlock65535KeepTheirText) {
    settings.memo_capacity = 60000;
    build_table(adr, 0);
    use_table(adr.def);
    append_blank(adr.def);
    memo_open(adr.comment, kMemoWrite);
    for (int i = 0; i < 230; ++i) memo_write(adr.comment, std::string(255, static_cast<char>('A' + i % 26)).c_str());
    memo_close(adr.comment);
    const std::uint32_t source = adr.comment.value.block;
    // 600 records sharing that memo: the copy writes 600 memos of 115 blocks.
    for (int i = 2; i <= 600; ++i) {
        append_blank(adr.def);
        adr.comment.value.block = source;
        store_field(adr.comment);
    }
    pack_table(adr.def);
    go_record(adr.def, 600);
    fetch_fields({&adr.comment});
    EXPECT_EQ(adr.comment.value.block, 1u + 599u * 115u);
    EXPECT_GT(adr.comment.value.block, 65535u);
    memo_allocate(adr.comment, 1);
    memo_load(*adr.comment.value.buffer, adr.comment.value.block, 0);
    EXPECT_EQ(adr.comment.value.buffer->length, 230u * 255u + 2u);  // blank, 1Ah
    EXPECT_EQ(adr.comment.value.buffer->text[230 * 255 - 2], 'A' + 229 % 26);
    memo_free(adr.comment);
    close_table(adr.def);
}

// ---- PACK killed at any write of its copy pass ---------------------------

// The helper process: packs the table in ZAM_PACK_DIR and kills itself with
// SIGKILL in the middle of the ZAM_PACK_KILL_AT-th write (half of it done).
class KillAtWrite : public DosServicesWrapper {
public:
    KillAtWrite(DosServices& target, int at) : DosServicesWrapper(target), at_(at) {}
    DosResult<std::uint32_t> write(DosHandle handle, const void* data, std::uint32_t count) override {
        if (++writes_ == at_) {
            DosServicesWrapper::write(handle, data, count / 2);
            ::kill(::getpid(), SIGKILL);
        }
        return DosServicesWrapper::write(handle, data, count);
    }

private:
    int at_;
    int writes_ = 0;
};

TEST(PackKillHelper, PackUntilKilled) {
    const char* where = std::getenv("ZAM_PACK_DIR");
    const char* at = std::getenv("ZAM_PACK_KILL_AT");
    if (where == nullptr || at == nullptr) GTEST_SKIP() << "runs only as the helper process";
    ASSERT_EQ(::chdir(where), 0);
    MemoTestSettings fresh;
    AddressTable adr;
    use_table(adr.def);
    ScopedDosServices<KillAtWrite> kill_at(std::atoi(at));
    pack_table(adr.def);
    close_table(adr.def);
}

// Runs the helper; answers its wait status.
int run_helper(const std::string& where, int kill_at) {
    const std::string self = self_program();
    std::vector<std::string> env_strings = {"ZAM_PACK_DIR=" + where,
                                            "ZAM_PACK_KILL_AT=" + std::to_string(kill_at)};
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=PackKillHelper.PackUntilKilled";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST_F(PackTableTest, KilledDuringTheCopyLeavesTheOldFilesCompleteUnderTheirNames) {
    build_table(adr, 3000);
    const std::string table = read_file("ADR.dbf");
    const std::string memo = read_file("ADR.dbt");
    int kills = 0;
    for (int n = 1; n < 100; ++n) {
        SCOPED_TRACE(n);
        const int status = run_helper(dir.path(), n);
        if (WIFSIGNALED(status)) {
            ASSERT_EQ(WTERMSIG(status), SIGKILL);
            ++kills;
            const std::string now_table = read_file("ADR.dbf");
            // Killed before the renames: both old files, byte for byte.
            if (now_table == table) {
                EXPECT_TRUE(read_file("ADR.dbt") == memo);
                continue;
            }
            // Killed after them (the final header and close writes): the
            // packed files, complete.
            use_table(adr.def);
            expect_packed(adr, 3000);
            close_table(adr.def);
            break;
        }
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        use_table(adr.def);
        expect_packed(adr, 3000);
        close_table(adr.def);
        break;
    }
    EXPECT_GE(kills, 5);  // several writes of the copy were hit
}

}  // namespace
}  // namespace zam::testing
