#include "runtime/memvar/memvar_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/platform/testing/scratch_dir.hpp"
#include "runtime/screen/keyboard.hpp"

namespace zam {
namespace {

namespace fs = std::filesystem;


std::string le16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

// One record as the file holds it.
std::string record(const std::string& name, const std::string& value, unsigned slack = 0) {
  std::string r = le16(6 + name.size() + 1 + value.size() + slack) + le16(name.size() + 1) + name +
                  std::string(1, '\0') + le16(value.size()) + value + std::string(slack, '\x77');
  return r;
}

const std::string sig = "\xAD\xDE";
const std::string end_marker = "\xFF\xFF";

class MemvarFile : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.safety_on = 0;
    settings.console_on = 0;
  }
  void TearDown() override {
    settings.console_on = 1;
  }
  ScratchDir dir_{"zam-memvar"};
};

TEST_F(MemvarFile, WhatportIsTwentyFourBytes) {
  char whatport[5] = "LPT1";
  MemVar list[] = {{0, "whatport", 5, whatport}, {memvar_list_end, nullptr, 0, nullptr}};
  save_variables(0, "BOOK", list);
  std::string want = sig + le16(20) + le16(9) + std::string("whatport\0", 9) + le16(5) +
                     std::string("LPT1\0", 5) + end_marker;
  ASSERT_EQ(want.size(), 24u);
  EXPECT_EQ(read_host_file("BOOK.mem"), want);
}

TEST_F(MemvarFile, RoundTripOfSeveralTypes) {
  char name[11] = "Meier";
  double amount = 1234.5;
  int16_t count = -7;
  MemVar list[] = {{0, "mname", 11, name},
                   {0, "mbetrag", 8, &amount},
                   {0, "manz", 2, &count},
                   {memvar_list_end, nullptr, 0, nullptr}};
  save_variables(0, "VARS.MEM", list);
  std::memset(name, 'x', sizeof name);
  amount = 0;
  count = 0;
  restore_variables("VARS.MEM", list);
  EXPECT_STREQ(name, "Meier");
  EXPECT_EQ(amount, 1234.5);
  EXPECT_EQ(count, -7);
}

TEST_F(MemvarFile, RestoreFindsTheNameWithMemAppended) {
  write_host_file("BOOK.MEM", sig + record("whatport", std::string("LPT3\0", 5)) + end_marker);
  char whatport[5] = "LPT1";
  MemVar list[] = {{0, "whatport", 5, whatport}, {memvar_list_end, nullptr, 0, nullptr}};
  restore_variables("BOOK", list);
  EXPECT_STREQ(whatport, "LPT3");
}

TEST_F(MemvarFile, LaterRecordOfTheSameNameWins) {
  write_host_file("V.MEM", sig + record("a", "11") + record("b", "BB") + record("a", "22") + end_marker);
  char a[2], b[2] = {'?', '?'}, c[2] = {'c', 'c'};
  MemVar list[] = {{0, "a", 2, a}, {0, "c", 2, c}, {memvar_list_end, nullptr, 0, nullptr}};
  restore_variables("V.MEM", list);
  EXPECT_EQ(std::string(a, 2), "22");
  EXPECT_EQ(std::string(c, 2), "cc");  // no record: unchanged
  EXPECT_EQ(std::string(b, 2), "??");
}

TEST_F(MemvarFile, NamesMatchWithTheirZeroByte) {
  // "whatport" must not match a stored "what" nor "whatportx".
  write_host_file("V.MEM", sig + record("what", "11111") + record("whatportx", "22222") + end_marker);
  char whatport[5] = "LPT1";
  MemVar list[] = {{0, "whatport", 5, whatport}, {memvar_list_end, nullptr, 0, nullptr}};
  restore_variables("V.MEM", list);
  EXPECT_STREQ(whatport, "LPT1");
}

TEST_F(MemvarFile, SlackAfterTheValueIsStepedOver) {
  write_host_file("V.MEM", sig + record("a", "1", 5) + record("b", "2") + end_marker);
  char a = 0, b = 0;
  MemVar list[] = {{0, "a", 1, &a}, {0, "b", 1, &b}, {memvar_list_end, nullptr, 0, nullptr}};
  restore_variables("V.MEM", list);
  EXPECT_EQ(a, '1');
  EXPECT_EQ(b, '2');
}

TEST_F(MemvarFile, ShorterStoredValueIsCopiedAndZeroFilled) {
  write_host_file("V.MEM", sig + record("s", std::string("AB\0", 3)) + end_marker);
  char s[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  MemVar list[] = {{0, "s", 6, s}, {memvar_list_end, nullptr, 0, nullptr}};
  restore_variables("V.MEM", list);
  EXPECT_EQ(std::string(s, 6), std::string("AB\0\0\0\0", 6));
}

TEST_F(MemvarFile, LongerStoredValueIsError298AndChangesNothing) {
  write_host_file("V.MEM", sig + record("a", "new") + record("s", "too long") + end_marker);
  char a[3] = {'o', 'l', 'd'};
  char s[4] = {'k', 'e', 'e', 'p'};
  char guard[4] = {'g', 'g', 'g', 'g'};
  MemVar list[] = {{0, "a", 3, a}, {0, "s", 4, s}, {memvar_list_end, nullptr, 0, nullptr}};
  ProcessEndCapture end;
  EXPECT_TRUE(end.run([&] { restore_variables("V.MEM", list); }));
  EXPECT_EQ(end.error(), 298);
  EXPECT_EQ(std::string(a, 3), "old");
  EXPECT_EQ(std::string(s, 4), "keep");
  EXPECT_EQ(std::string(guard, 4), "gggg");
}

TEST_F(MemvarFile, DamagedFilesChangeNothing) {
  const std::string good = record("a", "NEW!");
  std::string name_without_zero = le16(6 + 2 + 4) + le16(2) + "ab" + le16(4) + "NEW!";
  struct Case { const char* what; std::string bytes; } cases[] = {
      {"empty", ""},
      {"signature only", sig},
      {"wrong signature", "\xDE\xAD" + good + end_marker},
      {"no end marker", sig + good},
      {"truncated record", sig + good.substr(0, good.size() - 2)},
      {"record length past the end", sig + le16(200) + good.substr(2) + end_marker},
      {"record length below 6", sig + le16(5) + good.substr(2) + end_marker},
      {"record length 0", sig + le16(0) + end_marker},
      {"name length past the record", sig + le16(12) + le16(40) + std::string(8, 'a') + end_marker},
      {"name without zero byte", sig + name_without_zero + end_marker},
      {"name length 0", sig + le16(10) + le16(0) + le16(4) + "NEW!" + end_marker},
      {"value length past the record", sig + le16(6 + 2 + 4) + le16(2) + std::string("a\0", 2) + le16(9) + "NEW!" + end_marker},
      {"good record then garbage", sig + good + "\x03\x00\x01" + end_marker},
  };
  for (const Case& c : cases) {
    write_host_file("V.MEM", c.bytes);
    char a[4] = {'o', 'l', 'd', '!'};
    MemVar list[] = {{0, "a", 4, a}, {memvar_list_end, nullptr, 0, nullptr}};
    ProcessEndCapture end;
    EXPECT_FALSE(end.run([&] { restore_variables("V.MEM", list); })) << c.what;
    EXPECT_EQ(std::string(a, 4), "old!") << c.what;
    // A merge into the damaged file leaves it as it was.
    char b = 'b';
    MemVar more[] = {{0, "a", 1, &b}, {memvar_list_end, nullptr, 0, nullptr}};
    if (!c.bytes.empty()) {
      EXPECT_FALSE(end.run([&] { save_variables(1, "V.MEM", more); })) << c.what;
      EXPECT_EQ(read_host_file("V.MEM"), c.bytes) << c.what;
    }
  }
}

TEST_F(MemvarFile, EveryTruncationChangesNothing) {
  char a[4] = {'A', 'A', 'A', '\0'};
  char b[2] = {'B', '\0'};
  MemVar list[] = {{0, "a", 4, a}, {0, "bb", 2, b}, {memvar_list_end, nullptr, 0, nullptr}};
  save_variables(0, "FULL.MEM", list);
  const std::string full = read_host_file("FULL.MEM");
  for (size_t n = 0; n < full.size(); ++n) {
    write_host_file("CUT.MEM", full.substr(0, n));
    char ga[4] = {'o', 'l', 'd', '!'};
    char gb[2] = {'o', '!'};
    MemVar got[] = {{0, "a", 4, ga}, {0, "bb", 2, gb}, {memvar_list_end, nullptr, 0, nullptr}};
    restore_variables("CUT.MEM", got);
    EXPECT_EQ(std::string(ga, 4) + std::string(gb, 2), "old!o!") << n;
  }
}

TEST_F(MemvarFile, FlippedBytesNeverReadOrWriteOutOfBounds) {
  char a[4] = {'A', 'A', 'A', '\0'};
  char b[2] = {'B', '\0'};
  MemVar list[] = {{0, "a", 4, a}, {0, "bb", 2, b}, {memvar_list_end, nullptr, 0, nullptr}};
  save_variables(0, "FULL.MEM", list);
  const std::string full = read_host_file("FULL.MEM");
  ProcessEndCapture end;
  for (size_t i = 0; i < full.size(); ++i) {
    for (unsigned char v : {0x00, 0x01, 0x05, 0x7F, 0xFF}) {
      std::string bytes = full;
      bytes[i] = static_cast<char>(v);
      write_host_file("FLIP.MEM", bytes);
      char ga[4] = {};
      char gb[2] = {};
      MemVar got[] = {{0, "a", 4, ga}, {0, "bb", 2, gb}, {memvar_list_end, nullptr, 0, nullptr}};
      if (end.run([&] { restore_variables("FLIP.MEM", got); })) {
        EXPECT_EQ(end.error(), 298) << i << " " << int(v);
      }
      char m = 'm';
      MemVar merge[] = {{0, "a", 1, &m}, {memvar_list_end, nullptr, 0, nullptr}};
      EXPECT_FALSE(end.run([&] { save_variables(1, "FLIP.MEM", merge); })) << i << " " << int(v);
    }
  }
}

TEST_F(MemvarFile, MissingFileIsSilent) {
  char a = 'a';
  MemVar list[] = {{0, "a", 1, &a}, {memvar_list_end, nullptr, 0, nullptr}};
  ProcessEndCapture end;
  EXPECT_FALSE(end.run([&] { restore_variables("NIX", list); }));
  EXPECT_EQ(a, 'a');
}

TEST_F(MemvarFile, MergeShorterValueInPlaceKeepsTheLength) {
  char port[5] = "LPT1";
  char other[3] = "ab";
  MemVar list[] = {{0, "whatport", 5, port}, {0, "other", 3, other}, {memvar_list_end, nullptr, 0, nullptr}};
  save_variables(0, "BOOK", list);
  std::string before = read_host_file("BOOK.mem");
  char shorter[2] = "2";
  MemVar update[] = {{0, "whatport", 2, shorter}, {memvar_list_end, nullptr, 0, nullptr}};
  save_variables(1, "BOOK", update);
  std::string after = read_host_file("BOOK.mem");
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(update[0].flag, 0);  // flags are reset
  // Record length 20 stays, value length 2, slack "T1\0" left behind.
  std::string want = sig + le16(20) + le16(9) + std::string("whatport\0", 9) + le16(2) + std::string("2\0", 2) +
                     std::string("T1\0", 3) + record("other", std::string("ab\0", 3)) + end_marker;
  EXPECT_EQ(after, want);
  char got[2] = {'x', 'x'};
  MemVar back[] = {{0, "whatport", 2, got}, {memvar_list_end, nullptr, 0, nullptr}};
  restore_variables("BOOK", back);
  EXPECT_EQ(std::string(got, 2), std::string("2\0", 2));
}

TEST_F(MemvarFile, MergeLongerValueBlanksTheOldNameAndAppends) {
  write_host_file("V.MEM", sig + record("a", "12") + record("b", "xy") + end_marker);
  char longer[4] = {'L', 'O', 'N', 'G'};
  char c = 'c';
  MemVar update[] = {{0, "a", 4, longer}, {0, "c", 1, &c}, {memvar_list_end, nullptr, 0, nullptr}};
  save_variables(1, "V.MEM", update);
  std::string blanked = le16(6 + 2 + 2) + le16(2) + std::string(2, '\0') + le16(2) + "12";
  EXPECT_EQ(read_host_file("V.MEM"), sig + blanked + record("b", "xy") + record("a", "LONG") + record("c", "c") + end_marker);
  char a[4] = {};
  MemVar back[] = {{0, "a", 4, a}, {memvar_list_end, nullptr, 0, nullptr}};
  restore_variables("V.MEM", back);
  EXPECT_EQ(std::string(a, 4), "LONG");
}

TEST_F(MemvarFile, MergeWithoutAFileWritesANewOne) {
  char a = 'z';
  MemVar list[] = {{0, "a", 1, &a}, {memvar_list_end, nullptr, 0, nullptr}};
  save_variables(1, "NEU", list);
  EXPECT_EQ(read_host_file("NEU.mem"), sig + record("a", "z") + end_marker);
}

TEST_F(MemvarFile, MergeIntoAForeignFileWritesNothing) {
  write_host_file("V.MEM", "not a memory file");
  char a = 'z';
  MemVar list[] = {{0, "a", 1, &a}, {memvar_list_end, nullptr, 0, nullptr}};
  save_variables(1, "V.MEM", list);
  EXPECT_EQ(read_host_file("V.MEM"), "not a memory file");
}

TEST_F(MemvarFile, RefusedOverwriteWritesNothing) {
  write_host_file("BOOK.mem", "old");
  settings.safety_on = 1;
  char a = 'z';
  MemVar list[] = {{0, "a", 1, &a}, {memvar_list_end, nullptr, 0, nullptr}};
  // The answer N arrives while the question waits (after the typeahead
  // flush).
  KeySource saved = key_source;
  static uint16_t pending = 0;
  pending = 0;
  key_source = KeySource{[]() -> uint16_t { return pending; },
                         []() -> uint16_t { uint16_t k = pending ? pending : 'N'; pending = 0; return k; }};
  IdleRoutine saved_idle = set_idle_routine([] { pending = 'N'; });
  save_variables(0, "BOOK", list);
  set_idle_routine(saved_idle);
  key_source = saved;
  settings.safety_on = 0;
  EXPECT_EQ(read_host_file("BOOK.mem"), "old");
}

}  // namespace
}  // namespace zam
