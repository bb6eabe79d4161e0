// Regression: two programs appending memos to one shared memo file used to
// find the same end of file and write their memos to the same block, so
// one memo was lost (and two records pointed at one text).  The end is now
// found and written under a lock in the memo file.  Two helper processes
// (this test program run again) append records with memos at the same time;
// afterwards every record's memo reads back as its own text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/core/settings.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/memo_testsupport.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_lock.hpp"

extern char** environ;

namespace zam::testing {
namespace {

constexpr int kMemosEach = 1000;

// Process p's memo number i: its own text, one to three blocks long.
std::string memo_of(int p, int i) {
    std::string t = "P" + std::to_string(p) + " Nr " + std::to_string(i) + " ";
    t += std::string(static_cast<std::size_t>((i * 211 + p * 97) % 1300), static_cast<char>('a' + (i + p) % 26));
    return t;
}

TEST(MemoSharedAppendHelper, AppendMemos) {
    const char* dir = std::getenv("ZAM_MEMO_APPEND_DIR");
    if (dir == nullptr) GTEST_SKIP() << "runs only as the helper process";
    const int p = std::atoi(std::getenv("ZAM_MEMO_APPEND_ID"));
    ASSERT_EQ(chdir(dir), 0);
    // Both helpers start together: the parent closes the pipe once both run.
    char c;
    while (read(std::atoi(std::getenv("ZAM_MEMO_APPEND_GO")), &c, 1) > 0) {
    }
    MemoTestSettings fresh;
    settings.exclusive_on = 0;
    AddressTable adr;
    use_table(adr.def);
    ASSERT_NE(adr.def.work_area, nullptr);
    for (int i = 0; i < kMemosEach; ++i) {
        // APPEND BLANK is refused while the other program holds the header
        // byte for its own append (lock_error 33): retried, as a program must.
        for (;;) {
            append_blank(adr.def);  // the new record stays locked
            if (settings.lock_error == 0) break;
            usleep(100);
        }
        fetch_fields({&adr.fname, &adr.comment});
        std::snprintf(adr.fname.value, sizeof adr.fname.value, "%d %d", p, i);
        store_field(adr.fname);
        memo_open(adr.comment, kMemoWrite);
        memo_write(adr.comment, memo_of(p, i).c_str());
        memo_close(adr.comment);
        unlock(adr.def);
    }
    close_table(adr.def);
}

class MemoSharedAppendTest : public ::testing::Test {
protected:
    ScratchDir dir;
    MemoTestSettings fresh;
    AddressTable adr;
};

TEST_F(MemoSharedAppendTest, TwoProgramsAppendingMemosNeverShareAnEndBlock) {
    settings.safety_on = 0;
    create_table(adr.def, "ADR");

    const std::string self = self_program();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // Only the read end reaches the helpers, so closing ours ends their wait.
    ASSERT_EQ(fcntl(go[1], F_SETFD, FD_CLOEXEC), 0);
    std::vector<pid_t> pids;
    for (int p = 0; p < 2; ++p) {
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
        env_text.push_back("ZAM_MEMO_APPEND_DIR=" + dir.path());
        env_text.push_back("ZAM_MEMO_APPEND_ID=" + std::to_string(p));
        env_text.push_back("ZAM_MEMO_APPEND_GO=" + std::to_string(go[0]));
        std::vector<char*> envp;
        for (auto& s : env_text) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=MemoSharedAppendHelper.AppendMemos";
        char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        pids.push_back(pid);
    }
    close(go[0]);
    usleep(20000);  // both helpers are set up and waiting
    close(go[1]);
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "helper status " << status;
    }

    use_table(adr.def);
    ASSERT_EQ(record_count_of(&adr.def), 2u * kMemosEach);
    std::set<std::string> seen;
    std::map<std::uint32_t, std::string> block_owner;
    for (std::uint32_t r = 1; r <= 2u * kMemosEach; ++r) {
        go_record(adr.def, r);
        fetch_fields({&adr.fname, &adr.comment});
        int p = -1, i = -1;
        ASSERT_EQ(std::sscanf(adr.fname.value, "%d %d", &p, &i), 2) << "record " << r;
        EXPECT_TRUE(seen.insert(adr.fname.value).second) << "record " << r << " twice";
        const auto [it, fresh_block] = block_owner.emplace(adr.comment.value.block, adr.fname.value);
        EXPECT_TRUE(fresh_block) << "records " << it->second << " and " << adr.fname.value
                                 << " share memo block " << adr.comment.value.block;
        memo_open(adr.comment, kMemoRead);
        char line[256];
        memo_read_line(adr.comment, line);
        memo_close(adr.comment);
        EXPECT_EQ(std::string(line), (memo_of(p, i) + " ").substr(0, 255)) << "record " << r;
    }
    close_table(adr.def);
}

}  // namespace
}  // namespace zam::testing
