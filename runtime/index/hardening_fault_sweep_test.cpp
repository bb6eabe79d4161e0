// Faults injected through the DOS gate at every step of a whole workload on
// the address book's table with its memo file and four indexes: appends
// with memos, REPLACEs (index maintenance), a deletion, PACK (temporary
// files, renames, index rebuild) and SAVE TO.  For each kind of fault and
// each n, the n-th call of that kind fails (a short write as on a full
// disk, or access denied); the run must end with a runtime error, and
// afterwards the table opens and reads with every address that was there
// before, each index passes the checker, and an index whose keys no longer
// match the table is mended by building it again.  ZAM_LONG_TESTS=1 sweeps every n;
// the quick form every third.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/index/hardening_book.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_test_env.hpp"
#include "runtime/memvar/memvar_file.hpp"
#include "runtime/platform/testing/dos_fault_injection.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/pack_table.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::testing {
namespace {

const std::set<int> kBaseline = {101, 102, 103, 104};

char whatport[5] = "LPT2";

// The real program ends after its runtime error, and DOS closes whatever
// handles it still held; here the process goes on, so the test does that.
void close_leftover_handles() {
    for (DosHandle h = 5; h < 256; ++h) dos_services().close(h);
}

std::string listing() {
    std::string out;
    for (const auto& e : std::filesystem::directory_iterator("."))
        out += e.path().filename().string() + " (" + std::to_string(e.file_size()) + ") ";
    return out;
}

// The step the workload is in: a run that ends in PACK may leave an index
// half rebuilt (damaged, found by the checker); anywhere else the indexes
// were closed by the program end and must pass the checker.
std::string step;

void workload() {
    step = "open";
    open_book();
    step = "append";
    for (int id = 1; id <= 4; ++id) append_address(id);
    step = "replace";
    go_record(book->def, 2);
    change_address(7);
    go_record(book->def, 6);
    change_address(9);
    go_record(book->def, 5);  // address 1
    delete_record(book->def);
    step = "pack";
    pack_table(book->def);
    step = "replace";
    skip_records(book->def, 2);
    change_address(11);
    step = "save";
    MemVar vars[] = {{0, "whatport", sizeof whatport, whatport}, {memvar_list_end, nullptr, 0, nullptr}};
    save_variables(0, "BOOK", vars);
    step = "close";
    close_table(book->def);
    step = "done";
}

struct Kind {
    const char* name;
    DosCall call;
    std::uint16_t error;  // 0: a short write
    bool reported = true; // the run must end with a runtime error
};

class FaultSweep : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_runtime();
        create_book();
        open_book();
        for (int id : kBaseline) append_address(id);
        close_table(book->def);
        // Every file as created (the engine picks the case of extensions).
        for (const auto& e : std::filesystem::directory_iterator("."))
            saved_[e.path().filename().string()] = file_text(e.path().string());
    }
    void TearDown() override {
        ProcessEndCapture end;
        end.run([] { close_databases(); });
        reset_close_registry();
    }
    void restore() {
        for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
        for (const auto& [f, bytes] : saved_) put_text(f, bytes);
        fresh_runtime();
    }
    IndexScratchDir dir_;
    Book book_;
    std::map<std::string, std::string> saved_;
};

TEST_F(FaultSweep, EveryFaultOfTheWorkloadEndsInAnErrorAndLeavesFilesThatOpen) {
    const bool long_run = std::getenv("ZAM_LONG_TESTS") != nullptr;
    const Kind kinds[] = {
        {"short write", DosCall::write, 0},          {"write denied", DosCall::write, 5},
        {"read denied", DosCall::read, 5},           {"seek denied", DosCall::seek, 5},
        {"open denied", DosCall::open, 5},           {"create denied", DosCall::create, 5},
        {"rename denied", DosCall::rename_replacing, 5}, {"close fails", DosCall::close, 5, false},  // closing is plain: the handle is gone either way
    };
    // A clean run: how many calls of each kind the workload makes.
    restore();
    int counts[static_cast<int>(DosCall::count_)] = {};
    {
        ScopedDosServices<DosFaults> count;
        ProcessEndCapture end;
        ASSERT_FALSE(end.run(workload)) << "clean run: runtime error " << end.error();
        for (int k = 0; k < static_cast<int>(DosCall::count_); ++k) counts[k] = count->calls(static_cast<DosCall>(k));
    }
    {
        const BookCheck clean = check_book();
        ASSERT_TRUE(clean.table_opens) << clean.problem;
        EXPECT_EQ(clean.records, 7u);
        for (const auto& [f, ok] : clean.keys_match) EXPECT_TRUE(ok) << f << ": " << clean.problem;
    }
    int runs = 0, errors = 0, rebuilt = 0;
    for (const Kind& kind : kinds) {
        const int calls = counts[static_cast<int>(kind.call)];
        const int stride = long_run ? 1 : 3;
        for (int n = 1; n <= calls; n += (n < 4 ? 1 : stride)) {
            SCOPED_TRACE(std::string(kind.name) + " at call " + std::to_string(n) + " of " + std::to_string(calls));
            restore();
            bool ended = false, fired = false;
            std::uint16_t error = 0;
            {
                ScopedDosServices<DosFaults> faults;
                if (kind.error == 0)
                    faults->short_write(n, static_cast<std::uint32_t>(n % 2));  // shorter than any write
                else
                    faults->fail(kind.call, n, kind.error);
                ProcessEndCapture end;
                ended = end.run(workload);
                error = end.error();
                fired = faults->fired();
            }
            ++runs;
            {
                ProcessEndCapture end;
                end.run([] { close_databases(); });
            }
            close_leftover_handles();
            BookCheck c = check_book();
            ASSERT_TRUE(c.table_opens) << c.problem;
            if (fired && kind.reported) {
                EXPECT_TRUE(ended) << "a failed DOS call passed unreported";
                EXPECT_NE(error, 0);
            }
            errors += ended;
            const std::set<int> ids(c.ids.begin(), c.ids.end());
            EXPECT_EQ(ids.size(), c.ids.size()) << "an address stored twice";
            for (int id : kBaseline) EXPECT_TRUE(ids.count(id)) << "address " << id << " lost";
            bool stale = false;
            for (const auto& [f, ok] : c.index_ok) {
                if (step != "pack") {
                    EXPECT_TRUE(ok) << "ended in " << step << ": " << c.problem;
                }
                stale |= !ok;
            }
            for (const auto& [f, ok] : c.keys_match) stale |= !ok;
            if (stale || c.index_ok.size() < 4) {
                // An index left damaged or behind its table by the failed
                // run: rebuilt as the address book's "rebuild indexes" does.
                ++rebuilt;
                ProcessEndCapture end;
                EXPECT_FALSE(end.run([] {
                    use_table(book->def);
                    for (auto& ix : book->index) index_on(0, ix, book->def);
                    close_table(book->def);
                })) << "rebuild: runtime error " << end.error() << " in " << listing();
                c = check_book();
                EXPECT_EQ(c.index_ok.size(), 4u);
                for (const auto& [f, ok] : c.index_ok) EXPECT_TRUE(ok) << "after the rebuild: " << c.problem;
                for (const auto& [f, ok] : c.keys_match) EXPECT_TRUE(ok) << "after the rebuild: " << c.problem;
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(errors, 0);
    RecordProperty("runs", runs);
    RecordProperty("rebuilt", rebuilt);
}

}  // namespace
}  // namespace zam::testing
