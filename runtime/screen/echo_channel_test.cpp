#include "runtime/screen/echo_channel.hpp"

#include <gtest/gtest.h>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/screen/console_testsupport.hpp"
#include "runtime/screen/console_write.hpp"

namespace zam {
namespace {

class EchoChannel : public ::testing::Test {
 protected:
  void SetUp() override { reset_close_registry(); }
  void TearDown() override {
    echo_close(1);
    echo_close(2);
    reset_close_registry();
  }
  ConsoleTestDir dir_;
  ConsoleCapture screen_;
};

TEST_F(EchoChannel, ToFileCreatesEmptiesOrAppends) {
  write_host_file("LISTE.TXT", "old text");
  echo_open(2, 0, "LISTE");
  EXPECT_EQ(echo_hook_2, echo_write_2);
  settings.console_on = 0;
  console_write("Zeile 1\r\n");
  echo_close(2);
  EXPECT_EQ(echo_hook_2, nullptr);
  EXPECT_EQ(read_host_file("LISTE.TXT"), "Zeile 1\r\n");
  echo_open(2, 1, "liste");
  console_write("Zeile 2");
  echo_close(2);
  EXPECT_EQ(read_host_file("LISTE.TXT"), "Zeile 1\r\nZeile 2");
}

TEST_F(EchoChannel, AlternateWritesOnlyWhileOn) {
  echo_open(1, 0, "PROT.LOG");
  console_write("not ");
  settings.alternate_on = 1;
  console_write("yes");
  settings.alternate_on = 0;
  console_write(" no");
  echo_close(1);
  EXPECT_EQ(read_host_file("PROT.LOG"), "yes");
  EXPECT_EQ(ConsoleCapture::text, "not yes no");
}

TEST_F(EchoChannel, FailedOpenRaises304AtTheFirstEcho) {
  echo_open(2, 0, "NODIR/LISTE");
  ProcessEndCapture end;
  EXPECT_TRUE(end.run([] { console_write("x"); }));
  EXPECT_EQ(end.error(), 304);
  echo_close(2);
}

}  // namespace
}  // namespace zam
