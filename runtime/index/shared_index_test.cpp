// Two processes on one shared index: the test program runs itself again as
// the helper (selected by --gtest_filter and ZAM_INDEX_HELPER), and the two
// take turns through a pair of pipes, each appending records and finding the
// other's, so each must drop the pages it cached when the change counter
// moves - across leaf splits and root splits.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_format.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_seek.hpp"
#include "runtime/index/index_test_env.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_lock.hpp"
#include "runtime/table/table_open.hpp"

extern char** environ;

namespace zam::testing {
namespace {

constexpr int kTurns = 400;

std::uint8_t wide_buf[104];
void wide_key(std::uint8_t* k) {
  fetch_fields({&test_table->name});
  std::memset(k, 0, 100);
  std::memcpy(k, test_table->name.value, 10);
}
void make_wide(IndexDescriptor& d) {
  d.key_type = kKeyCharacter;
  d.key_length = 100;
  d.key_buffer = wide_buf;
  d.compute_key = wide_key;
  std::strcpy(d.file_name, "wide.zix");
}

void send(int fd) {
  char c = 'x';
  ASSERT_EQ(write(fd, &c, 1), 1);
}
bool receive(int fd) {
  char c;
  return read(fd, &c, 1) == 1;
}

std::string name_of(char who, int i) {
  // Keys from both sides interleave in the middle of the order.
  char b[16];
  std::snprintf(b, sizeof b, "%c%05d", i % 2 ? 'M' : 'N', i * 2 + (who == 'H'));
  return b;
}

void append_named(TestTable& t, const std::string& nm) {
  append_blank(t.def);  // the new record stays locked
  replace_name(nm);
  unlock(t.def);        // written back: index updated under its lock
}

bool finds(TestTable& t, const std::string& nm) {
  std::string s = nm;
  seek(seek_compare, 4, s.c_str(), t.def);
  if (!settings.found_flag) return false;
  fetch_fields({&t.name});
  return nm == std::string(t.name.value).substr(0, nm.size());
}

class SharedIndexHelper : public IndexTest {
 protected:
  void SetUp() override {
    if (!std::getenv("ZAM_INDEX_HELPER")) GTEST_SKIP() << "runs only as the helper process";
    IndexTest::SetUp();
  }
};

TEST_F(SharedIndexHelper, Run) {
  alarm(60);  // never outlive a parent that went wrong
  int in = std::atoi(std::getenv("ZAM_HELPER_IN"));
  int out = std::atoi(std::getenv("ZAM_HELPER_OUT"));
  ASSERT_EQ(chdir(std::getenv("ZAM_HELPER_DIR")), 0);
  IndexDescriptor wide;
  make_wide(wide);
  settings.exclusive_on = 0;
  use_table(t_.def);
  set_index(wide, t_.def);
  for (int i = 0; i < kTurns; ++i) {
    ASSERT_TRUE(receive(in));
    ASSERT_TRUE(finds(t_, name_of('P', i))) << "helper misses the parent's " << name_of('P', i);
    append_named(t_, name_of('H', i));
    send(out);
  }
  close_table(t_.def);
}

class SharedIndex : public IndexTest {};

TEST_F(SharedIndex, ChangesReachTheFileWithTheCounterAtOnce) {
  write_test_table({{"B", "", 0}, {"A", "", 0}});
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  close_table(t_.def);
  std::vector<std::uint8_t> f = file_bytes("name.zix");
  ix_put16(f.data() + 0x18, 0xFFFF);  // the counter wraps
  put_file("name.zix", f);
  settings.exclusive_on = 0;
  use_table(t_.def);
  set_index(t_.by_name, t_.def);
  go_top(t_.def);
  EXPECT_EQ(ix_get16(file_bytes("name.zix").data() + 0x18), 0xFFFF) << "reading changes nothing";
  go_record(t_.def, 1);
  lock_record(&t_.def);
  replace_name("C");
  unlock(t_.def);  // written back: the index changes under its lock
  f = file_bytes("name.zix");
  EXPECT_EQ(ix_get16(f.data() + 0x18), 0) << "counter + 1, wrapped";
  auto e = checked_entries("name.zix");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].recno, 2u);
  EXPECT_EQ(e[1].recno, 1u) << "the change is in the file without a flush";
  close_table(t_.def);
}

TEST_F(SharedIndex, TwoProcessesSeeEachOthersChanges) {
  IndexDescriptor wide;
  make_wide(wide);
  write_test_table({{"A", "", 0}, {"Z", "", 0}});
  use_table(t_.def);
  index_on(0, wide, t_.def);
  close_table(t_.def);
  settings.exclusive_on = 0;
  use_table(t_.def);
  set_index(wide, t_.def);
  go_top(t_.def);  // pages cached

  int to_helper[2], from_helper[2];
  ASSERT_EQ(pipe(to_helper), 0);
  ASSERT_EQ(pipe(from_helper), 0);
  // The helper keeps only its own ends, so either side sees the other end.
  fcntl(to_helper[1], F_SETFD, FD_CLOEXEC);
  fcntl(from_helper[0], F_SETFD, FD_CLOEXEC);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string e1 = "ZAM_INDEX_HELPER=1", e2 = "ZAM_HELPER_IN=" + std::to_string(to_helper[0]),
              e3 = "ZAM_HELPER_OUT=" + std::to_string(from_helper[1]), e4 = "ZAM_HELPER_DIR=" + dir_.path();
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  for (std::string* s : {&e1, &e2, &e3, &e4}) env.push_back(s->data());
  env.push_back(nullptr);
  std::string filter = "--gtest_filter=SharedIndexHelper.Run";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
  close(to_helper[0]);
  close(from_helper[1]);

  std::uint32_t levels = 0;
  for (int i = 0; i < kTurns; ++i) {
    append_named(t_, name_of('P', i));
    send(to_helper[1]);
    ASSERT_TRUE(receive(from_helper[0])) << "the helper ended early at turn " << i;
    ASSERT_TRUE(finds(t_, name_of('H', i))) << "parent misses the helper's " << name_of('H', i);
    if (i % 100 == 99) {
      std::vector<std::uint8_t> f = file_bytes("wide.zix");
      IndexCheckResult r = check_index_bytes(f.data(), f.size(), 4);
      ASSERT_TRUE(r.ok) << r.problems.front();
      ASSERT_EQ(r.entries, static_cast<std::uint32_t>(2 * i + 2 + 3));
      levels = r.levels;
    }
  }
  close(to_helper[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GE(levels, 3u) << "the root was split by one of the two";
  // Everything in key order, seen by this process.
  std::uint32_t n = 0;
  go_top(t_.def);
  while (!eof(&t_.def)) {
    ++n;
    skip_records(t_.def, 1);
  }
  EXPECT_EQ(n, 2u + 2 * kTurns);
  close_table(t_.def);
}

}  // namespace
}  // namespace zam::testing
