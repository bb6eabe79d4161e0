// Share modes and region locks between two real processes.  The second
// process is this test binary run again with ZAM_DOS_CHILD set: it serves
// DOS calls from commands on its standard input (one per line) before
// GoogleTest starts, and answers each with one line.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "runtime/platform/dos_services.hpp"

extern char** environ;

namespace zam {
namespace {

// ---- the helper process ----
//
// It serves once GoogleTest has started (a global environment's set-up),
// when every static object of the runtime is constructed; GoogleTest's own
// output goes to /dev/null and the answers to descriptor 3.

constexpr int reply_fd = 3;

void reply(const std::string& s) {
    std::string line = s + "\n";
    ssize_t n = ::write(reply_fd, line.data(), line.size());
    (void)n;
}

[[noreturn]] void serve() {
    DosServices& dos = host_dos_services();
    char buf[512];
    std::string pending;
    for (;;) {
        std::size_t nl;
        while ((nl = pending.find('\n')) == std::string::npos) {
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) _exit(0);
            pending.append(buf, static_cast<std::size_t>(n));
        }
        std::istringstream in(pending.substr(0, nl));
        pending.erase(0, nl + 1);
        std::string cmd;
        in >> cmd;
        if (cmd == "open") {
            std::string name;
            unsigned mode = 0;
            in >> name >> std::hex >> mode;
            auto r = dos.open(name.c_str(), static_cast<std::uint8_t>(mode));
            reply(std::to_string(r.error) + " " + std::to_string(r.value));
        } else if (cmd == "lock" || cmd == "unlock") {
            unsigned h = 0;
            std::uint32_t off = 0, len = 0;
            in >> h >> off >> len;
            auto r = cmd == "lock" ? dos.lock_region(static_cast<DosHandle>(h), off, len)
                                   : dos.unlock_region(static_cast<DosHandle>(h), off, len);
            reply(std::to_string(r.error));
        } else if (cmd == "close") {
            unsigned h = 0;
            in >> h;
            reply(std::to_string(dos.close(static_cast<DosHandle>(h)).error));
        } else if (cmd == "quit") {
            _exit(0);
        } else {
            reply("?");
        }
    }
}

class ChildServer : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("ZAM_DOS_CHILD")) serve();
    }
};

::testing::Environment* const child_server = ::testing::AddGlobalTestEnvironment(new ChildServer);

// ---- the test side ----

class Child {
public:
    Child() {
        int to[2], from[2];
        if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, to[0], 0);
        posix_spawn_file_actions_adddup2(&fa, from[1], reply_fd);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        std::vector<std::string> env_store;
        for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
        env_store.emplace_back("ZAM_DOS_CHILD=1");
        std::vector<char*> envp;
        for (auto& s : env_store) envp.push_back(s.data());
        envp.push_back(nullptr);
        char* argv[] = {exe.data(), nullptr};
        if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, envp.data()) != 0) std::abort();
        posix_spawn_file_actions_destroy(&fa);
        ::close(to[0]);
        ::close(from[1]);
        out_ = to[1];
        in_ = from[0];
    }
    ~Child() {
        ask_no_reply("quit");
        ::close(out_);
        ::close(in_);
        int st = 0;
        waitpid(pid_, &st, 0);
    }
    std::string ask(const std::string& cmd) {
        ask_no_reply(cmd);
        std::string line;
        char c;
        while (::read(in_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // Opens in the child; answers the handle, or -error.
    int open(const std::string& name, unsigned mode) {
        char m[8];
        std::snprintf(m, sizeof m, "%x", mode);
        std::istringstream r(ask("open " + name + " " + m));
        int err = 999, h = -1;  // 999: the child did not answer
        r >> err >> h;
        return err ? -err : h;
    }

private:
    void ask_no_reply(const std::string& cmd) {
        std::string line = cmd + "\n";
        ssize_t n = ::write(out_, line.data(), line.size());
        (void)n;
    }
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
};

class DosShare : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zam-share-XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        std::FILE* f = std::fopen("T.DBF", "wb");
        std::fputs("data", f);
        std::fclose(f);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    DosServices& dos = host_dos_services();
    std::filesystem::path dir_, old_;
};

constexpr unsigned rw_exclusive = dos_open::read_write | dos_open::deny_read_write | dos_open::no_inherit;
constexpr unsigned rw_shared = dos_open::read_write | dos_open::deny_none | dos_open::no_inherit;

TEST_F(DosShare, ExclusiveOpenRefusesTheOtherProcess) {
    Child child;
    ASSERT_GE(child.open("t.dbf", rw_exclusive), 0);
    // Every kind of open by the other process meets the exclusive one.
    for (unsigned mode : {rw_shared, unsigned(dos_open::read | dos_open::deny_none), rw_exclusive,
                          unsigned(dos_open::read)}) {
        auto r = dos.open("T.DBF", static_cast<std::uint8_t>(mode));
        EXPECT_EQ(r.error, dos_error::sharing_violation) << "mode " << mode;
        if (r.ok()) dos.close(r.value);
    }
    // Nor can it delete, rename or re-create the file.
    EXPECT_EQ(dos.delete_file("T.DBF").error, dos_error::access_denied);
    EXPECT_EQ(dos.rename("T.DBF", "U.DBF").error, dos_error::access_denied);
    EXPECT_EQ(dos.rename_replacing("T.DBF", "U.DBF").error, dos_error::access_denied);
    auto c = dos.create("T.DBF", 0);
    EXPECT_EQ(c.error, dos_error::access_denied);
    EXPECT_EQ(std::filesystem::file_size("T.DBF"), 4u) << "a refused re-create must not truncate";
}

TEST_F(DosShare, SharedOpenFailsWhileTheOtherHoldsItExclusively) {
    auto mine = dos.open("T.DBF", rw_shared);
    ASSERT_TRUE(mine.ok());
    Child child;
    EXPECT_EQ(child.open("T.DBF", rw_exclusive), -32);
    EXPECT_GE(child.open("T.DBF", rw_shared), 0);  // shared with shared is fine
    dos.close(mine.value);
    EXPECT_EQ(child.open("T.DBF", rw_exclusive), -32) << "the child's own shared handle is still open";
}

TEST_F(DosShare, DenyWriteAdmitsReadersOnly) {
    Child child;
    ASSERT_GE(child.open("T.DBF", dos_open::read | dos_open::deny_write), 0);
    auto r = dos.open("T.DBF", dos_open::read | dos_open::deny_none);
    EXPECT_TRUE(r.ok());
    if (r.ok()) dos.close(r.value);
    EXPECT_EQ(dos.open("T.DBF", rw_shared).error, dos_error::sharing_violation);
}

TEST_F(DosShare, RegionLocksConflictAndVanishWithTheirHandle) {
    Child child;
    int h = child.open("T.DBF", rw_shared);
    ASSERT_GE(h, 0);
    ASSERT_EQ(child.ask("lock " + std::to_string(h) + " 1000000005 1"), "0");
    auto mine = dos.open("T.DBF", rw_shared);
    ASSERT_TRUE(mine.ok());
    EXPECT_EQ(dos.lock_region(mine.value, 1000000005, 1).error, dos_error::lock_violation);
    // The file lock covers the record lock's byte: refused too.
    EXPECT_EQ(dos.lock_region(mine.value, 1000000000, 1000000000).error, dos_error::lock_violation);
    EXPECT_TRUE(dos.lock_region(mine.value, 1000000006, 1).ok()) << "a neighbouring record is free";
    EXPECT_EQ(child.ask("lock " + std::to_string(h) + " 1000000006 1"), "33");
    // Closing the child's handle releases its lock.
    ASSERT_EQ(child.ask("close " + std::to_string(h)), "0");
    EXPECT_TRUE(dos.lock_region(mine.value, 1000000005, 1).ok());
    dos.close(mine.value);
    int h2 = child.open("T.DBF", rw_shared);
    ASSERT_GE(h2, 0);
    EXPECT_EQ(child.ask("lock " + std::to_string(h2) + " 1000000005 1"), "0") << "gone with the parent's handle";
}

TEST_F(DosShare, UnlockLetsTheOtherProcessIn) {
    Child child;
    int h = child.open("T.DBF", rw_shared);
    ASSERT_GE(h, 0);
    ASSERT_EQ(child.ask("lock " + std::to_string(h) + " 1000000000 1000000000"), "0");
    auto mine = dos.open("T.DBF", rw_shared);
    ASSERT_TRUE(mine.ok());
    EXPECT_EQ(dos.lock_region(mine.value, 1999999999, 1).error, dos_error::lock_violation);
    EXPECT_EQ(child.ask("unlock " + std::to_string(h) + " 1000000000 1000000000"), "0");
    EXPECT_TRUE(dos.lock_region(mine.value, 1999999999, 1).ok());
    dos.close(mine.value);
}

// Within one process, two handles are two opens and exclude each other too,
// and a handle's own locks follow DOS rules rather than POSIX merging.
TEST_F(DosShare, HandlesOfOneProcessExcludeEachOther) {
    auto a = dos.open("T.DBF", rw_exclusive);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(dos.open("t.DBF", rw_shared).error, dos_error::sharing_violation);
    EXPECT_TRUE(dos.lock_region(a.value, 1000000000, 1000000000).ok());
    EXPECT_EQ(dos.lock_region(a.value, 1000000000, 1).error, dos_error::lock_violation) << "overlaps its own lock";
    EXPECT_EQ(dos.unlock_region(a.value, 1000000000, 1).error, dos_error::lock_violation) << "no such region";
    EXPECT_TRUE(dos.unlock_region(a.value, 1000000000, 1000000000).ok());
    EXPECT_EQ(dos.lock_region(a.value, 2100000001, 1).error, dos_error::lock_violation) << "share bytes";
    dos.close(a.value);
    auto b = dos.open("T.DBF", rw_shared);
    EXPECT_TRUE(b.ok()) << "the exclusive open is gone with its handle";
    if (b.ok()) dos.close(b.value);
}

}  // namespace
}  // namespace zam
