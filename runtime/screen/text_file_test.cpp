#include "runtime/screen/text_file.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/platform/testing/dos_fault_injection.hpp"
#include "runtime/screen/console_testsupport.hpp"

namespace zam {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_close_registry(); }
  void TearDown() override { reset_close_registry(); }
  // All lines of a host file as text_read_line delivers them.
  std::vector<std::string> read_all(const std::string& bytes) {
    write_host_file("IN.TXT", bytes);
    TextFile f;
    EXPECT_EQ(text_open(f, "IN.TXT", text_read), 1);
    std::vector<std::string> lines;
    char line[256];
    int guard = 0;
    while (text_read_line(f, line) == 1 && ++guard < 1000) lines.emplace_back(line);
    EXPECT_STREQ(line, "");
    text_close(f);
    return lines;
  }
  ConsoleTestDir dir_;
};

using Lines = std::vector<std::string>;

TEST_F(TextFileTest, WriteLinePutsTheLineEndFirst) {
  TextFile f;
  ASSERT_EQ(text_open(f, "OUT.TXT", text_write_new), 1);
  EXPECT_EQ(f.magic, text_file_magic);
  text_write_line(f, "A");
  text_write_line(f, "B");
  EXPECT_EQ(read_host_file("OUT.TXT"), "");  // nothing before the buffer is full
  text_close(f);
  EXPECT_EQ(read_host_file("OUT.TXT"), "\r\nA\r\nB");
  EXPECT_EQ(f.magic, text_file_magic);
  EXPECT_EQ(f.mode, text_closed);
}

TEST_F(TextFileTest, BufferGoesOutIn1022BytePieces) {
  ScopedDosServices<WriteRecorder> rec;
  TextFile f;
  ASSERT_EQ(text_open(f, "BIG.TXT", text_write_new), 1);
  std::string text(3000, 'x');
  text_write(f, text.c_str());
  text_close(f);
  std::vector<size_t> sizes;
  for (const std::string& p : rec->pieces(f.handle)) sizes.push_back(p.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{1022, 1022, 956}));
  EXPECT_EQ(read_host_file("BIG.TXT"), text);
}

TEST_F(TextFileTest, FlushWritesWaitingBytes) {
  TextFile f;
  ASSERT_EQ(text_open(f, "OUT.TXT", text_write_new), 1);
  text_write(f, "abc");
  text_flush(f);
  EXPECT_EQ(read_host_file("OUT.TXT"), "abc");
  text_close(f);
}

TEST_F(TextFileTest, CreateEmptiesAndAppendAdds) {
  write_host_file("OUT.TXT", "old");
  TextFile f;
  ASSERT_EQ(text_open(f, "OUT.TXT", text_append), 1);
  text_write(f, "+new");
  text_close(f);
  EXPECT_EQ(read_host_file("OUT.TXT"), "old+new");
  ASSERT_EQ(text_open(f, "out.txt", text_write_new), 1);
  text_write(f, "fresh");
  text_close(f);
  EXPECT_EQ(read_host_file("OUT.TXT"), "fresh");
  ASSERT_EQ(text_open(f, "NEW.TXT", text_append), 1);  // append creates
  text_write(f, "n");
  text_close(f);
  EXPECT_EQ(read_host_file("NEW.TXT"), "n");
}

TEST_F(TextFileTest, FailedOrBadOpenLeavesAZeroBlock) {
  TextFile f;
  std::memset(&f, 0x55, sizeof f);
  EXPECT_EQ(text_open(f, "MISSING.TXT", text_read), 0);
  EXPECT_EQ(f.magic, 0);
  EXPECT_EQ(f.mode, 0);
  EXPECT_EQ(text_open(f, "X.TXT", 4), 0);
  EXPECT_EQ(text_open(f, "X.TXT", 0), 0);
  EXPECT_EQ(text_close(f), 1);  // without magic: left alone
}

TEST_F(TextFileTest, WrongModeTakesNothing) {
  write_host_file("IN.TXT", "line\r\n");
  TextFile f;
  ASSERT_EQ(text_open(f, "IN.TXT", text_read), 1);
  text_write(f, "x");
  text_write_line(f, "y");
  text_close(f);
  EXPECT_EQ(read_host_file("IN.TXT"), "line\r\n");
  ASSERT_EQ(text_open(f, "OUT.TXT", text_write_new), 1);
  char line[256] = "junk";
  EXPECT_EQ(text_read_line(f, line), 0);
  EXPECT_STREQ(line, "");
  text_close(f);
  text_write(f, "after close");  // closed: nothing
  EXPECT_EQ(read_host_file("OUT.TXT"), "");
}

TEST_F(TextFileTest, BlockWithoutMagicIsError304) {
  TextFile f;
  std::memset(&f, 0, sizeof f);
  char line[256];
  ProcessEndCapture end;
  for (int op = 0; op < 4; ++op) {
    EXPECT_TRUE(end.run([&] {
      switch (op) {
        case 0: text_write(f, "x"); break;
        case 1: text_write_line(f, "x"); break;
        case 2: text_read_line(f, line); break;
        default: text_flush(f); break;
      }
    })) << op;
    EXPECT_EQ(end.error(), 304) << op;
  }
}

TEST_F(TextFileTest, ReadLineRules) {
  struct Case { std::string bytes; Lines lines; } cases[] = {
      {"A\r\n\nB\x1a", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"", {}},
      {"\x1a" "A\r\n", {}},
      {"A\r\x1a" "B\r\n", {"A"}},
      {"A\nB\r\n", {"AB"}},        // line feeds alone are dropped
      {"\r\n\r\nC", {"", "", "C"}},  // empty lines count
      {"a\tb\r\n", {"a\tb"}},
      {std::string("N\0L\r\n", 5), {"N"}},  // NUL is kept: the C string ends there
  };
  for (const Case& c : cases) EXPECT_EQ(read_all(c.bytes), c.lines) << c.bytes;
}

TEST_F(TextFileTest, LongLinesComeIn255BytePieces) {
  std::string x300(300, 'x');
  EXPECT_EQ(read_all(x300 + "\r\nB"), (Lines{std::string(255, 'x'), std::string(45, 'x'), "B"}));
  // A line of exactly 255 characters is one line, not one and an empty one.
  std::string x255(255, 'y');
  EXPECT_EQ(read_all(x255 + "\r\nB"), (Lines{x255, "B"}));
}

TEST_F(TextFileTest, LinesAcrossBufferBoundaries) {
  std::string bytes;
  Lines want;
  for (int i = 0; i < 400; ++i) {
    std::string l = std::to_string(i * 7919 % 1000);
    want.push_back(l);
    bytes += l + "\r\n\n";
  }
  EXPECT_EQ(read_all(bytes), want);
}

TEST_F(TextFileTest, RegistryClosesOpenFilesAtProgramEnd) {
  TextFile f;
  ASSERT_EQ(text_open(f, "OUT.TXT", text_write_new), 1);
  text_write(f, "kept");
  const CloseEntry& e = close_entry(f.registry_entry);
  EXPECT_EQ(e.object, &f);
  EXPECT_EQ(e.kind, CloseKind::text_file);
  close_all_registered();
  EXPECT_EQ(read_host_file("OUT.TXT"), "kept");
  EXPECT_EQ(f.mode, text_closed);
  EXPECT_EQ(close_entry(f.registry_entry).routine, nullptr);
}

TEST_F(TextFileTest, FullDiskIsAnErrorNotLostText) {
  TextFile f;
  ASSERT_EQ(text_open(f, "OUT.TXT", text_write_new), 1);
  text_write(f, "0123456789");
  ScopedDosServices<DosFaults> faults;
  faults->short_write(1, 4);
  ProcessEndCapture end;
  EXPECT_TRUE(end.run([&] { text_close(f); }));
  EXPECT_EQ(end.error(), dos_error::disk_full);
}

TEST_F(TextFileTest, FailingReadIsTheDosError) {
  write_host_file("IN.TXT", "abc\r\n");
  TextFile f;
  ASSERT_EQ(text_open(f, "IN.TXT", text_read), 1);
  ScopedDosServices<DosFaults> faults;
  faults->fail(DosCall::read, 1, dos_error::read_fault);
  ProcessEndCapture end;
  char line[256];
  EXPECT_TRUE(end.run([&] { text_read_line(f, line); }));
  EXPECT_EQ(end.error(), dos_error::read_fault);
}

}  // namespace
}  // namespace zam
