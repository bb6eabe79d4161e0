// Real processes on the address book's files: this test program runs itself
// again as the helper (ZAM_HARDENING_HELPER selects what it does) and
//   - is killed with SIGKILL at random moments while it appends and changes
//     addresses in shared use: every address whose append had completed
//     under its lock is there afterwards, the table and indexes open;
//   - is killed while it appends in exclusive use: the table still opens,
//     and an index left damaged is found by the checker and mended by
//     building it again;
//   - overflows its stack after appends in exclusive use: it ends with 254
//     after closing the table, so nothing is lost;
//   - gets SIGTERM or SIGHUP while it waits for a key: it ends as by QUIT,
//     so its exclusive table is closed with every record and its indexes;
//   - runs four times at once in shared use, appending and changing records
//     under locks for a bounded number of rounds: every address is there
//     exactly once and every index passes the checker and holds exactly the
//     table's keys.
// ZAM_LONG_TESTS=1 repeats the kills and makes the rounds longer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/stack_check.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/index/hardening_book.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_test_env.hpp"
#include "runtime/platform/terminal_signals.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_lock.hpp"
#include "runtime/table/table_open.hpp"

extern char** environ;

namespace zam::testing {
namespace {

bool long_tests() { return std::getenv("ZAM_LONG_TESTS") != nullptr; }

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::atoi(v) : fallback;
}

// Reports progress to the parent: one line per completed step.
void report(int fd, const std::string& line) {
    if (fd < 0) return;
    const std::string l = line + "\n";
    if (::write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::abort();
}

// APPEND BLANK, retried while another program holds the header byte.
void append_retrying() {
    for (;;) {
        append_blank(book->def);
        if (settings.lock_error == 0) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void lock_retrying() {
    while (lock_record(&book->def) != 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// A compiled procedure that calls itself without end.
#pragma GCC diagnostic ignored "-Winfinite-recursion"
void runaway(int n) {
    volatile char locals[200];
    stack_check(sizeof locals);
    locals[0] = static_cast<char>(n);
    runaway(n + locals[0] % 2);
    locals[1] = 0;  // keeps the call from being a tail call
}

// ---- the helper process ----

TEST(HardeningHelper, Run) {
    const char* mode_text = std::getenv("ZAM_HARDENING_HELPER");
    if (mode_text == nullptr) GTEST_SKIP() << "runs only as the helper process";
    const std::string mode = mode_text;
    ASSERT_EQ(chdir(std::getenv("ZAM_HARDENING_DIR")), 0);
    const int out = env_int("ZAM_HARDENING_OUT", -1);
    const int p = env_int("ZAM_HARDENING_ID", 0);
    const int rounds = env_int("ZAM_HARDENING_ROUNDS", 1 << 30);
    fresh_runtime();
    Book b;
    if (mode == "shared") {
        settings.exclusive_on = 0;
        open_book();
        std::mt19937 rng(static_cast<unsigned>(p * 7919 + getpid()));
        std::vector<std::uint32_t> mine;
        for (int i = 0; i < rounds; ++i) {
            const int id = p * 100000 + i;
            append_retrying();  // the new record stays locked
            fill_address(id);
            mine.push_back(recno_of(&b.def));
            unlock(b.def);
            report(out, "A " + std::to_string(id));
            if (i % 3 == 2) {  // a change of one of this program's records
                go_record(b.def, mine[rng() % mine.size()]);
                lock_retrying();
                change_address(static_cast<int>(rng() % 1000));
                unlock(b.def);
                report(out, "C");
            }
        }
        close_table(b.def);
        report(out, "DONE");
    } else if (mode == "exclusive") {
        open_book();
        for (int i = 0; i < rounds; ++i) {
            append_address(p * 100000 + i);
            if (i % 4 == 3) {
                go_record(b.def, recno_of(&b.def) / 2 + 1);
                change_address(i);
                go_bottom(b.def);
            }
            report(out, "A " + std::to_string(p * 100000 + i));
        }
        close_table(b.def);
        report(out, "DONE");
    } else if (mode == "overflow") {
        // A runaway recursion of the program after its appends.
        open_book();
        for (int i = 0; i < rounds; ++i) append_address(p * 100000 + i);
        report(out, "RECURSING");
        runaway(0);
    } else if (mode == "keywait") {
        // The terminal's signal handling without a terminal: SIGTERM and
        // SIGHUP set the quit request that the key wait honours.
        install_terminal_signals([] {});
        open_book();
        for (int i = 0; i < rounds; ++i) append_address(p * 100000 + i);
        report(out, "WAITING");
        read_key();  // ends the program as by QUIT
        report(out, "KEY");
    }
}

// ---- the parent's side ----

struct Helper {
    pid_t pid = -1;
    int from = -1;  // read end of its progress pipe
    std::string text;
};

Helper spawn_helper(const std::string& dir, const std::string& mode, int id, int rounds) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back("ZAM_HARDENING_HELPER=" + mode);
    env.push_back("ZAM_HARDENING_DIR=" + dir);
    env.push_back("ZAM_HARDENING_OUT=" + std::to_string(fds[1]));
    env.push_back("ZAM_HARDENING_ID=" + std::to_string(id));
    if (rounds > 0) env.push_back("ZAM_HARDENING_ROUNDS=" + std::to_string(rounds));
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=HardeningHelper.Run";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    Helper h;
    EXPECT_EQ(posix_spawn(&h.pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    close(fds[1]);
    h.from = fds[0];
    return h;
}

// Reads what the helper reported so far (waiting up to `ms` for more).
void read_progress(Helper& h, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    fcntl(h.from, F_SETFL, O_NONBLOCK);
    char buf[4096];
    for (;;) {
        const ssize_t n = read(h.from, buf, sizeof buf);
        if (n > 0) {
            h.text.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0 || std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool reported(const Helper& h, const std::string& what) { return h.text.find(what + "\n") != std::string::npos; }

std::set<int> completed_appends(const Helper& h) {
    std::set<int> ids;
    std::size_t at = 0;
    while ((at = h.text.find("A ", at)) != std::string::npos) {
        const std::size_t end = h.text.find('\n', at);
        if (end == std::string::npos) break;
        ids.insert(std::atoi(h.text.c_str() + at + 2));
        at = end;
    }
    return ids;
}

int wait_status(Helper& h) {
    int status = 0;
    EXPECT_EQ(waitpid(h.pid, &status, 0), h.pid);
    read_progress(h, 0);
    close(h.from);
    return status;
}

class HardeningProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_runtime();
        create_book();
    }
    void TearDown() override {
        ProcessEndCapture end;
        end.run([] { close_databases(); });
    }
    // Builds all four indexes again (as the address book's rebuild does).
    void rebuild() {
        ProcessEndCapture end;
        EXPECT_FALSE(end.run([] {
            use_table(book->def);
            for (auto& ix : book->index) index_on(0, ix, book->def);
            close_table(book->def);
        })) << "rebuild: runtime error " << end.error();
    }
    IndexScratchDir dir_;
    Book book_;
};

TEST_F(HardeningProcesses, SharedWriterKilledAtRandomKeepsEveryCompletedAppend) {
    std::mt19937 rng(12345);
    const int kills = long_tests() ? 25 : 4;
    std::set<int> all;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        settings.exclusive_on = 0;
        Helper h = spawn_helper(dir_.path(), "shared", k, 0);
        read_progress(h, 30 + static_cast<int>(rng() % 120));
        kill(h.pid, SIGKILL);
        const int status = wait_status(h);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the helper ended before it was killed: " << status;
        const std::set<int> done = completed_appends(h);
        all.insert(done.begin(), done.end());
        fresh_runtime();
        const BookCheck c = check_book();
        ASSERT_TRUE(c.table_opens) << c.problem;
        const std::set<int> ids(c.ids.begin(), c.ids.end());
        for (int id : all) EXPECT_TRUE(ids.count(id)) << "address " << id << " completed but lost";
        EXPECT_EQ(c.index_ok.size(), 4u);
        for (const auto& [f, ok] : c.index_ok) EXPECT_TRUE(ok) << c.problem;
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_FALSE(all.empty()) << "the helper never got to append";
}

TEST_F(HardeningProcesses, ExclusiveWriterKilledLeavesATableThatOpensAndIndexesARebuildMends) {
    std::mt19937 rng(777);
    const int kills = long_tests() ? 15 : 3;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        Helper h = spawn_helper(dir_.path(), "exclusive", k, 0);
        read_progress(h, 30 + static_cast<int>(rng() % 100));
        kill(h.pid, SIGKILL);
        wait_status(h);
        fresh_runtime();
        BookCheck c = check_book();
        ASSERT_TRUE(c.table_opens) << c.problem;
        bool damaged = c.index_ok.size() < 4;
        for (const auto& [f, ok] : c.index_ok) damaged |= !ok;
        for (const auto& [f, ok] : c.keys_match) damaged |= !ok;
        if (damaged) {
            rebuild();
            c = check_book();
            EXPECT_EQ(c.index_ok.size(), 4u);
            for (const auto& [f, ok] : c.index_ok) EXPECT_TRUE(ok) << "after the rebuild: " << c.problem;
            for (const auto& [f, ok] : c.keys_match) EXPECT_TRUE(ok) << "after the rebuild: " << c.problem;
        }
        if (::testing::Test::HasFailure()) return;
    }
}

TEST_F(HardeningProcesses, TerminationAndHangUpCloseTheTablesAsQuitDoes) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        fresh_runtime();
        create_book();
        const int rounds = 120;
        Helper h = spawn_helper(dir_.path(), "keywait", sig, rounds);
        for (int i = 0; i < 500 && !reported(h, "WAITING"); ++i) read_progress(h, 10);
        ASSERT_TRUE(reported(h, "WAITING")) << h.text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // in the key wait
        kill(h.pid, sig);
        const int status = wait_status(h);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_FALSE(reported(h, "KEY")) << "the key wait returned instead of ending the program";
        fresh_runtime();
        const BookCheck c = check_book();
        ASSERT_TRUE(c.table_opens) << c.problem;
        EXPECT_EQ(c.records, static_cast<std::uint32_t>(rounds)) << "records of the exclusive table lost";
        EXPECT_EQ(c.index_ok.size(), 4u);
        for (const auto& [f, ok] : c.index_ok) EXPECT_TRUE(ok) << c.problem;
        for (const auto& [f, ok] : c.keys_match) EXPECT_TRUE(ok) << c.problem;
    }
}

// The stack check used to end the program without closing anything, so an
// exclusive table lost the records still in its block cache and its header
// count.  Now it closes the open tables first and still ends with 254.
TEST_F(HardeningProcesses, StackOverflowClosesTheExclusiveTableBeforeEnding254) {
    const int rounds = 90;
    Helper h = spawn_helper(dir_.path(), "overflow", 3, rounds);
    const int status = wait_status(h);
    ASSERT_TRUE(reported(h, "RECURSING")) << h.text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 254) << "status " << status;
    fresh_runtime();
    const BookCheck c = check_book();
    ASSERT_TRUE(c.table_opens) << c.problem;
    EXPECT_EQ(c.records, static_cast<std::uint32_t>(rounds)) << "records of the exclusive table lost";
    EXPECT_EQ(c.index_ok.size(), 4u);
    for (const auto& [f, ok] : c.index_ok) EXPECT_TRUE(ok) << c.problem;
    for (const auto& [f, ok] : c.keys_match) EXPECT_TRUE(ok) << c.problem;
}

TEST_F(HardeningProcesses, FourProgramsSharingTheBookLoseAndDoubleNothing) {
    const int rounds = long_tests() ? 300 : 40;
    std::vector<Helper> helpers;
    for (int p = 1; p <= 4; ++p) helpers.push_back(spawn_helper(dir_.path(), "shared", p, rounds));
    for (Helper& h : helpers) {
        const int status = wait_status(h);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "helper status " << status << ": " << h.text.substr(h.text.size() > 300 ? h.text.size() - 300 : 0);
        EXPECT_TRUE(reported(h, "DONE"));
    }
    fresh_runtime();
    const BookCheck c = check_book();
    ASSERT_TRUE(c.table_opens) << c.problem;
    EXPECT_EQ(c.records, 4u * rounds);
    std::multiset<int> ids(c.ids.begin(), c.ids.end());
    for (int p = 1; p <= 4; ++p)
        for (int i = 0; i < rounds; ++i) EXPECT_EQ(ids.count(p * 100000 + i), 1u) << "address " << p * 100000 + i;
    EXPECT_EQ(c.index_ok.size(), 4u);
    for (const auto& [f, ok] : c.index_ok) EXPECT_TRUE(ok) << c.problem;
    for (const auto& [f, ok] : c.keys_match) EXPECT_TRUE(ok) << c.problem;
}

}  // namespace
}  // namespace zam::testing
