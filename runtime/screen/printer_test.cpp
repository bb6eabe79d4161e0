#include "runtime/screen/printer.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/platform/printer_sink.hpp"
#include "runtime/screen/console_testsupport.hpp"
#include "runtime/screen/console_write.hpp"

namespace zam {
namespace {

using Pieces = std::vector<std::string>;

class Printer : public ::testing::Test {
 protected:
  // The device LPT1 (its sink the default lpt1.prn) or a disk file.
  void select(const char* name) {
    set_printer(name);
    handle_ = printer_handle_of();
    rec_->writes.clear();
  }
  Pieces pieces() { return rec_->pieces(handle_); }
  void TearDown() override {
    if (printer_state.printer_handle != 4) gate_close();
  }
  void gate_close() {
    dos_services().close(printer_state.printer_handle);
    printer_state.printer_handle = 4;
  }
  ConsoleTestDir dir_;
  ScopedDosServices<WriteRecorder> rec_;
  DosHandle handle_ = 0;
};

TEST_F(Printer, DeviceAndFileAreToldApart) {
  select("LPT1");
  EXPECT_EQ(printer_state.printer_is_file, 0);
  select("LISTE.PRN");
  EXPECT_EQ(printer_state.printer_is_file, 1);
  select("lpt2");
  EXPECT_EQ(printer_state.printer_is_file, 0);
}

TEST_F(Printer, MarginFollowsCrLfAsSingleBlanks) {
  select("LPT1");
  int16_t margin = 3;
  set_margin(&margin);
  int16_t row = prow();
  printer_write("AB\r\nC");
  EXPECT_EQ(pieces(), (Pieces{"AB\r\n", " ", " ", " ", "C"}));
  EXPECT_EQ(prow(), row + 1);
  EXPECT_EQ(pcol(), 1);
}

TEST_F(Printer, CrEndingOneCallAndLfOpeningTheNextStillBringTheMargin) {
  select("LPT1");
  int16_t margin = 2;
  set_margin(&margin);
  printer_write("X\r");
  printer_write("\nY");
  EXPECT_EQ(pieces(), (Pieces{"X\r", "\n", " ", " ", "Y"}));
  // A bare line feed brings none.
  rec_->writes.clear();
  printer_write("\nZ");
  EXPECT_EQ(pieces(), (Pieces{"\n", "Z"}));
}

TEST_F(Printer, FormFeedResetsRowOnlyAndTabsCount) {
  select("LPT1");
  printer_write("\r\n\r\nab\t");
  EXPECT_EQ(prow(), 2);
  EXPECT_EQ(pcol(), 3);
  printer_write("\f");
  EXPECT_EQ(prow(), 0);
  EXPECT_EQ(pcol(), 3);
}

TEST_F(Printer, GotoDownAndRight) {
  select("LPT1");
  printer_state.printer_row = 2;
  printer_goto(5, 10);
  Pieces want{"\r\n", "\r\n", "\r\n"};
  for (int i = 0; i < 10; ++i) want.push_back(" ");
  EXPECT_EQ(pieces(), want);
  EXPECT_EQ(prow(), 5);
  EXPECT_EQ(pcol(), 10);
}

TEST_F(Printer, GotoRowAboveEjectsFirst) {
  select("LPT1");
  printer_state.printer_row = 5;
  printer_goto(1, 0);
  EXPECT_EQ(pieces(), (Pieces{"\r\f", "\r\n"}));
  EXPECT_EQ(prow(), 1);
}

TEST_F(Printer, GotoColumnLeftOnDevice) {
  select("LPT1");
  int16_t margin = 2;
  set_margin(&margin);
  printer_state.printer_row = 4;
  printer_state.printer_col = 20;
  printer_goto(4, 3);
  EXPECT_EQ(pieces(), (Pieces{"\r", " ", " ", " ", " ", " "}));
  EXPECT_EQ(prow(), 4);
  EXPECT_EQ(pcol(), 3);
}

TEST_F(Printer, GotoColumnLeftOnFileStartsANewLineOnTheSameRow) {
  select("LISTE.PRN");
  int16_t margin = 2;
  set_margin(&margin);
  printer_state.printer_row = 4;
  printer_state.printer_col = 20;
  printer_goto(4, 3);
  EXPECT_EQ(pieces(), (Pieces{"\r\n", " ", " ", " ", " ", " "}));
  EXPECT_EQ(prow(), 4);
  EXPECT_EQ(pcol(), 3);
}

TEST_F(Printer, NegativeRowDoesNotLoop) {
  select("LPT1");
  printer_state.printer_row = 3;
  printer_goto(-1, 2);
  EXPECT_EQ(pieces(), (Pieces{" ", " "}));
}

TEST_F(Printer, EjectOnDeviceAndOnFile) {
  select("LPT1");
  printer_state.printer_row = 7;
  eject();
  EXPECT_EQ(pieces(), (Pieces{"\r\f"}));
  EXPECT_EQ(prow(), 0);
  select("LISTE.PRN");
  printer_state.printer_row = 7;
  eject();
  EXPECT_EQ(pieces(), (Pieces{"\r\n"}));
  EXPECT_EQ(prow(), 0);
}

TEST_F(Printer, PlainFileIsWrittenFromItsStart) {
  write_host_file("LISTE.PRN", "XXXXXXXX");
  select("liste.prn");
  printer_write("AB");
  EXPECT_EQ(read_host_file("LISTE.PRN"), "ABXXXXXX");
}

TEST_F(Printer, CountersRunOnAcrossSetPrinter) {
  select("LPT1");
  printer_write("\r\nab");
  select("LPT2");
  EXPECT_EQ(prow(), 1);
  EXPECT_EQ(pcol(), 2);
}

TEST_F(Printer, NameThatCannotBeCreatedIsARuntimeError) {
  ProcessEndCapture end;
  EXPECT_TRUE(end.run([] { set_printer("NODIR/LISTE.PRN"); }));
  EXPECT_EQ(end.error(), 3);
}

TEST(PrinterStatus, OnlyBits7543Count) {
  struct Case { uint8_t status; int16_t ready; } cases[] = {
      {0x90, 1}, {0xB0, 0}, {0x98, 0}, {0x80, 0}, {0x10, 0}, {0xD0, 1}, {0x91, 1}, {0x00, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(printer_ready_from_status(c.status), c.ready) << int(c.status);
}

TEST_F(Printer, ReadyAnswersFromTheFirstPortsSink) {
  EXPECT_EQ(printer_ready(), 1);
  setenv("ZAM_LPT1", "/no/such/dir/x.prn", 1);
  printer_sinks_reset();
  EXPECT_EQ(printer_ready(), 0);
}

// End to end through each kind of sink: the bytes printer_write produced
// arrive unchanged.
class PrinterSinks : public Printer {
 protected:
  // The ports read ZAM_LPTn once, at their first use, and the host's
  // standard printer handle may already have used port 1: start afresh.
  static void set_port1(const std::string& target) {
    setenv("ZAM_LPT1", target.c_str(), 1);
    printer_sinks_reset();
  }
  std::string print_sample() {
    printer_init();
    handle_ = printer_handle_of();
    int16_t margin = 2;
    set_margin(&margin);
    printer_write("Name\xe1\r\n");
    printer_goto(3, 4);
    printer_write("Z");
    eject();
    std::string all;
    for (const std::string& p : pieces()) all += p;
    return all;
  }
};

TEST_F(PrinterSinks, DefaultFile) {
  std::string sent = print_sample();
  EXPECT_EQ(sent, "Name\xe1\r\n  \r\n  \r\n      Z\r\f");
  EXPECT_EQ(read_host_file("lpt1.prn"), sent);
}

TEST_F(PrinterSinks, FileNamedByTheEnvironment) {
  set_port1((dir_.path() / "office.out").c_str());
  std::string sent = print_sample();
  EXPECT_EQ(read_host_file(dir_.path() / "office.out"), sent);
}

TEST_F(PrinterSinks, PipedCommandGetsTheJobAtEject) {
  set_port1("|cat > spooled.out");
  std::string sent = print_sample();
  EXPECT_EQ(read_host_file("spooled.out"), sent);
}

TEST_F(PrinterSinks, PipedJobEndsAtSetPrinterAndAtProgramEnd) {
  set_port1("|cat >> spooled.out");
  printer_init();
  printer_write("first\r\n");
  set_printer("LPT2");
  EXPECT_EQ(read_host_file("spooled.out"), "first\r\n");
  set_printer("LPT1");
  printer_write("last");
  ProcessEndCapture end;
  EXPECT_TRUE(end.run([] { program_exit(0); }));
  EXPECT_EQ(end.exit_code(), 0);
  EXPECT_EQ(read_host_file("spooled.out"), "first\r\nlast");
}

TEST_F(PrinterSinks, DeadCommandEndsTheProgramWithADosError) {
  set_port1("|exit 3");
  printer_init();
  ProcessEndCapture end;
  EXPECT_TRUE(end.run([] {
    for (int i = 0; i < 400; ++i) {
      printer_write("line\r\n");
      usleep(5000);
    }
  }));
  EXPECT_EQ(end.error(), 29);
}

}  // namespace
}  // namespace zam
