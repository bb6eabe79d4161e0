#include "runtime/screen/text_file_output.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/screen/console_dos.hpp"
#include "runtime/screen/console_testsupport.hpp"

namespace zam {
namespace {

TEST(DefaultExtension, Rules) {
  struct Case { const char* name; const char* ext; const char* out; } cases[] = {
      {"ADR", "mem", "ADR.mem"},
      {"ADR.X", "mem", "ADR.X"},
      {"ADR TEXT", "mem", "ADR.mem"},
      {"ADR\tTEXT", "TXT", "ADR.TXT"},
      {"ADR.", "mem", "ADR."},
      {"..\\DATEN\\ADR", "mem", "..\\DATEN\\ADR"},  // a dot in a directory counts
      {"", "TXT", ".TXT"},
  };
  for (const Case& c : cases) {
    char out[256];
    add_default_extension(out, c.ext, c.name);
    EXPECT_STREQ(out, c.out) << c.name;
  }
}

TEST(DefaultExtension, LongNameNeverOverrunsTheBuffer) {
  std::string name(400, 'a');
  char out[257];
  out[256] = '#';
  add_default_extension(out, "mem", name.c_str());
  EXPECT_EQ(std::string(out).size(), 255u);
  EXPECT_EQ(out[256], '#');
}

class OutputFile : public ::testing::Test {
 protected:
  ConsoleTestDir dir_;
  ConsoleCapture screen_;
};

TEST_F(OutputFile, CreatesWithDefaultExtension) {
  uint16_t handle = 0;
  EXPECT_EQ(create_output_file("BOOK", "mem", &handle), 1);
  EXPECT_NE(handle, 0);
  dos_write_raising(handle, "ab", 2);
  dos_close_plain(handle);
  EXPECT_EQ(read_host_file("BOOK.mem"), "ab");
}

TEST_F(OutputFile, RefusedAtTheQuestionLeavesTheFile) {
  write_host_file("BOOK.MEM", "precious");
  settings.safety_on = 1;
  ScriptedKeys keys({'N'});
  uint16_t handle = 0;
  EXPECT_EQ(create_output_file("BOOK", "MEM", &handle), 0);
  EXPECT_EQ(read_host_file("BOOK.MEM"), "precious");
  EXPECT_NE(ConsoleCapture::text.find("existiert"), std::string::npos);
}

TEST_F(OutputFile, CreateFailureIsARuntimeError) {
  ProcessEndCapture end;
  uint16_t handle = 0;
  EXPECT_TRUE(end.run([&] { create_output_file("NODIR/X", "TXT", &handle); }));
  EXPECT_EQ(end.error(), 3);
}

}  // namespace
}  // namespace zam
