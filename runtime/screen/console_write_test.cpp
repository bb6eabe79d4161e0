#include "runtime/screen/console_write.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/screen/console_testsupport.hpp"

namespace zam {
namespace {

std::string order;
void echo1(const char* t) { order += std::string("1:") + t + ";"; }
void echo2(const char* t) { order += std::string("2:") + t + ";"; }
void printer(const char* t) { order += std::string("P:") + t + ";"; }

class ConsoleWrite : public ::testing::Test {
 protected:
  void SetUp() override { order.clear(); }
  ConsoleTestDir dir_;
  ConsoleCapture screen_;
};

TEST_F(ConsoleWrite, ReceiversInOrderEachWithTheWholeString) {
  echo_hook_1 = echo1;
  echo_hook_2 = echo2;
  printer_out_hook = printer;
  settings.print_on = 1;
  console_write("Hallo\r\n");
  EXPECT_EQ(order, "1:Hallo\r\n;2:Hallo\r\n;P:Hallo\r\n;");
  EXPECT_EQ(ConsoleCapture::text, "Hallo\r\n");
}

TEST_F(ConsoleWrite, SwitchesOffWriteNothingButEchoesStillReceive) {
  settings.console_on = 0;
  printer_out_hook = printer;
  console_write("x");
  EXPECT_EQ(order, "");
  EXPECT_EQ(ConsoleCapture::text, "");
  echo_hook_2 = echo2;
  console_write("y");
  EXPECT_EQ(order, "2:y;");
  EXPECT_EQ(ConsoleCapture::text, "");
}

TEST_F(ConsoleWrite, PrinterBeforeScreen) {
  printer_out_hook = [](const char* t) { order += ConsoleCapture::text.empty() ? "P-first" : "S-first"; };
  settings.print_on = 1;
  console_write("z");
  EXPECT_EQ(order, "P-first");
  EXPECT_EQ(ConsoleCapture::text, "z");
}

TEST_F(ConsoleWrite, NewlineAndBlank) {
  console_newline();
  console_blank();
  EXPECT_EQ(ConsoleCapture::text, "\r\n ");
}

TEST_F(ConsoleWrite, WidthCutsOrPads) {
  struct Case { int16_t width; const char* text; std::string out; } cases[] = {
      {5, "ABCDEFG", "ABCDE"},
      {5, "AB", "AB   "},
      {0, "AB", ""},
      {-1, "ABCDEFG", "ABCDEFG"},
      {300, "A", "A" + std::string(254, ' ')},
      {3, "", "   "},
  };
  for (const Case& c : cases) {
    ConsoleCapture::text.clear();
    console_write_width(c.width, c.text);
    EXPECT_EQ(ConsoleCapture::text, c.out) << c.width << " " << c.text;
  }
}

}  // namespace
}  // namespace zam
