// Two real processes on one table: the test program runs itself again as
// the helper (selected by --gtest_filter and the ZAM_TABLE_HELPER variable),
// and the two take turns through a pair of pipes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_lock.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/table/table_test_env.hpp"

extern char** environ;

namespace zam {
namespace {

using testing::FieldLayout;
using testing::record_bytes;
using testing::table_bytes;
using testing::TableTest;
using testing::write_file;

const std::vector<FieldLayout> kFields = {{"NAME", 'C', 10}};
constexpr int kTurns = 25;

// One byte through a pipe: the turn passes to the other process.
void send(int fd) {
    char c = 'x';
    ASSERT_EQ(write(fd, &c, 1), 1);
}
bool receive(int fd) {
    char c;
    return read(fd, &c, 1) == 1;
}

// The helper's side, running in the second process.
class SharedHelper : public ::testing::Test {
protected:
    void SetUp() override {
        const char* mode = std::getenv("ZAM_TABLE_HELPER");
        if (mode == nullptr) GTEST_SKIP() << "runs only as the helper process";
        mode_ = mode;
        in_ = std::atoi(std::getenv("ZAM_HELPER_IN"));
        out_ = std::atoi(std::getenv("ZAM_HELPER_OUT"));
        ASSERT_EQ(chdir(std::getenv("ZAM_HELPER_DIR")), 0);
        settings = RuntimeSettings{};
        settings.exclusive_on = 0;
    }
    std::string mode_;
    int in_ = -1, out_ = -1;
};

TEST_F(SharedHelper, Run) {
    CharField<10> name{"name"};
    TableDef t{"T.DBF", {&name}};
    use_table(t);
    ASSERT_NE(t.work_area, nullptr);
    if (mode_ == "alternate") {
        for (int i = 0; i < kTurns; ++i) {
            ASSERT_TRUE(receive(in_));
            append_blank(t);
            ASSERT_EQ(t.work_area->lock_offset, kLockBase + recno_of(&t)) << "the new record stays locked";
            std::snprintf(name.value, sizeof name.value, "C%d", i);
            store_field(name);
            unlock(t);
            send(out_);
        }
    } else if (mode_ == "holdlock") {
        go_record(t, 2);
        ASSERT_EQ(lock_record(&t), 1);
        send(out_);
        ASSERT_TRUE(receive(in_));
        unlock(t);
        send(out_);
    } else if (mode_ == "write") {
        go_record(t, 1);
        ASSERT_EQ(lock_record(&t), 1);
        std::strcpy(name.value, "FROMCHILD");
        store_field(name);
        unlock(t);
        send(out_);
    }
    close_table(t);
}

class SharedProcessTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        write_file("T.DBF", table_bytes(kFields, {record_bytes(kFields, {"R1"}), record_bytes(kFields, {"R2"}),
                                                  record_bytes(kFields, {"R3"})}));
        settings.exclusive_on = 0;
    }
    void start(const char* mode) {
        // Every pipe end is close-on-exec; the helper gets its two ends as
        // descriptors 100 and 101 (dup2 clears the flag), so no stray copy
        // keeps a pipe open when the other side ends.
        int to_child[2], from_child[2];
        ASSERT_EQ(pipe2(to_child, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(from_child, O_CLOEXEC), 0);
        to_child_ = to_child[1];
        from_child_ = from_child[0];
        std::vector<std::string> env = {std::string("ZAM_TABLE_HELPER=") + mode,
                                        "ZAM_HELPER_IN=100", "ZAM_HELPER_OUT=101",
                                        "ZAM_HELPER_DIR=" + dir_.path()};
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string program = testing::self_program();
        std::string filter = "--gtest_filter=SharedHelper.Run";
        char* argv[] = {program.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 100);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 101);
        int rc = posix_spawn(&child_, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0);
        close(to_child[0]);
        close(from_child[1]);
    }
    int finish() {
        close(to_child_);
        close(from_child_);
        int status = -1;
        waitpid(child_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t child_ = -1;
    int to_child_ = -1, from_child_ = -1;
    CharField<10> name{"name"};
    TableDef t{"T.DBF", {&name}};
};

TEST_F(SharedProcessTest, AlternateAppendsGetDistinctRecordsAndAllReachTheFile) {
    use_table(t);
    start("alternate");
    std::map<std::string, int> seen;
    for (int i = 0; i < kTurns; ++i) {
        append_blank(t);
        std::snprintf(name.value, sizeof name.value, "P%d", i);
        store_field(name);
        unlock(t);
        send(to_child_);
        ASSERT_TRUE(receive(from_child_));
    }
    close_table(t);
    EXPECT_EQ(finish(), 0);
    settings.exclusive_on = 1;
    use_table(t);
    EXPECT_EQ(record_count_of(&t), 3u + 2 * kTurns);
    for (go_top(t); eof(&t) == 0; skip_records(t, 1)) {
        fetch_fields({&name});
        ++seen[std::string(name.value, std::strcspn(name.value, " "))];
    }
    close_table(t);
    for (int i = 0; i < kTurns; ++i) {
        EXPECT_EQ(seen["P" + std::to_string(i)], 1) << i;
        EXPECT_EQ(seen["C" + std::to_string(i)], 1) << i;
    }
}

TEST_F(SharedProcessTest, RecordLockHeldByTheOtherIsRefusedWith33) {
    use_table(t);
    start("holdlock");
    ASSERT_TRUE(receive(from_child_));
    go_record(t, 2);
    EXPECT_EQ(lock_record(&t), 0);
    EXPECT_EQ(settings.lock_error, 33);
    EXPECT_EQ(lock_file(&t), 0) << "the file region covers the other's record lock";
    go_record(t, 3);
    EXPECT_EQ(lock_record(&t), 1);
    send(to_child_);
    ASSERT_TRUE(receive(from_child_));
    go_record(t, 2);
    EXPECT_EQ(lock_record(&t), 1);
    close_table(t);
    EXPECT_EQ(finish(), 0);
}

TEST_F(SharedProcessTest, UnlockedRecordIsReadAgainFromTheFile) {
    use_table(t);
    fetch_fields({&name});
    EXPECT_STREQ(name.value, "R1        ");
    start("write");
    ASSERT_TRUE(receive(from_child_));
    fetch_fields({&name});
    EXPECT_STREQ(name.value, "FROMCHILD ");
    close_table(t);
    EXPECT_EQ(finish(), 0);
}

}  // namespace
}  // namespace zam
