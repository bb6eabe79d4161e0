#include "runtime/platform/printer_sink.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/platform/testing/scratch_dir.hpp"

namespace zam {
namespace {

namespace fs = std::filesystem;


// Each test runs in a fresh directory with no ZAM_LPTn set.
class PrinterSink : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"ZAM_LPT1", "ZAM_LPT2", "ZAM_LPT3", "ZAM_LPT4"}) unsetenv(v);
    printer_sinks_reset();
  }
  void TearDown() override {
    printer_sinks_reset();
    for (const char* v : {"ZAM_LPT1", "ZAM_LPT2", "ZAM_LPT3", "ZAM_LPT4"}) unsetenv(v);
  }
  uint16_t put(int port, const std::string& bytes) {
    size_t written = 0;
    return printer_sink_write(port, bytes.data(), bytes.size(), &written);
  }
  // Writes until the sink reports the dead command (or gives up).
  uint16_t put_until_failure(int port) {
    for (int i = 0; i < 200; ++i) {
      uint16_t code = put(port, "x");
      if (code != 0) return code;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  ScratchDir scratch_{"zam-sink"};
  const fs::path& dir_ = scratch_.path();
};

TEST(PrinterPortName, DeviceNamesAsDosSeesThem) {
  struct Case { const char* name; int port; } cases[] = {
      {"LPT1", 0}, {"lpt2", 1}, {"Lpt3:", 2}, {"LPT4.TXT", 3}, {"PRN", 0}, {"prn.txt", 0},
      {"LPT5", -1}, {"LPT", -1}, {"LPT12", -1}, {"ADR.DBF", -1}, {"", -1}, {"LPT1X", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(printer_port_of_name(c.name), c.port) << c.name;
  EXPECT_EQ(printer_port_of_name(nullptr), -1);
}

TEST_F(PrinterSink, DefaultFileIsAppendedAndMadeOnlyWhenPrinting) {
  printer_sink_open(0);
  printer_sink_close(0);
  EXPECT_FALSE(fs::exists("lpt1.prn"));
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  EXPECT_EQ(put(0, "AB\r\n"), 0);
  EXPECT_EQ(put(0, all_bytes), 0);
  printer_sinks_reset();
  EXPECT_EQ(put(0, "\x0c"), 0);
  EXPECT_EQ(read_host_file("lpt1.prn"), "AB\r\n" + all_bytes + "\x0c");
  EXPECT_EQ(put(3, "4"), 0);
  EXPECT_EQ(read_host_file("lpt4.prn"), "4");
}

TEST_F(PrinterSink, EnvironmentNamesTheFile) {
  setenv("ZAM_LPT2", (dir_ / "office.txt").c_str(), 1);
  EXPECT_EQ(put(1, "hello"), 0);
  EXPECT_EQ(read_host_file(dir_ / "office.txt"), "hello");
  EXPECT_FALSE(fs::exists("lpt2.prn"));
  EXPECT_EQ(printer_bios_status(1), 0x90);
}

TEST_F(PrinterSink, UnwritableFileAnswersDosError) {
  setenv("ZAM_LPT1", (dir_ / "no_such_dir" / "x.prn").c_str(), 1);
  EXPECT_EQ(put(0, "x"), 3);
  EXPECT_EQ(printer_bios_status(0), 0x08);
}

TEST_F(PrinterSink, NamedPipeWithoutReaderNeitherHangsNorKills) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  setenv("ZAM_LPT1", (dir_ / "fifo").c_str(), 1);
  EXPECT_EQ(put(0, "x"), 29);
}

TEST_F(PrinterSink, PipeGetsExactBytesAndJobEndsAtEachRule) {
  setenv("ZAM_LPT1", "|cat >> piped.out", 1);
  std::string bytes = "A\r\n\x1b\x45\xe1\x00Z\x0c";
  bytes.push_back('\0');
  EXPECT_EQ(put(0, bytes), 0);
  printer_sink_end_job(0);  // EJECT, SET PRINTER TO
  EXPECT_EQ(read_host_file("piped.out"), bytes);

  EXPECT_EQ(put(0, "second"), 0);
  printer_sinks_key_wait();  // the next key wait after printing
  EXPECT_EQ(read_host_file("piped.out"), bytes + "second");

  EXPECT_EQ(put(0, "third"), 0);
  printer_sink_open(0);
  printer_sink_close(0);  // closing the last handle (program end)
  EXPECT_EQ(read_host_file("piped.out"), bytes + "secondthird");
  printer_sinks_key_wait();  // nothing printed since: nothing happens
}

TEST_F(PrinterSink, DeadCommandFailsTheWriteWithoutSigpipe) {
  setenv("ZAM_LPT1", "|exit 0", 1);
  EXPECT_EQ(put_until_failure(0), 29);
  EXPECT_EQ(printer_bios_status(0), 0x08);
  // A new job starts with the next write.
  EXPECT_EQ(put_until_failure(0), 29);
}

TEST_F(PrinterSink, MissingCommandAnswersFileNotFound) {
  setenv("ZAM_LPT1", "|/nonexistent/spooler -d office", 1);
  EXPECT_EQ(put_until_failure(0), 2);
}

TEST_F(PrinterSink, MissingCommandFoundAtJobEndFailsTheNextWrite) {
  setenv("ZAM_LPT1", "|/nonexistent/spooler", 1);
  uint16_t first = put(0, "x");
  printer_sink_end_job(0);
  if (first == 0) {
    EXPECT_EQ(put(0, "y"), 2);
  }
}

TEST_F(PrinterSink, CommandThatStopsReadingGivesEpipeAsDosError) {
  // `head -c 1` ends after one byte; a big write then meets a closed pipe.
  setenv("ZAM_LPT3", "|head -c 1 > /dev/null", 1);
  std::string big(1 << 20, 'x');
  size_t written = 0;
  uint16_t code = 0;
  for (int i = 0; i < 50 && code == 0; ++i) code = printer_sink_write(2, big.data(), big.size(), &written);
  EXPECT_EQ(code, 29);
}

}  // namespace
}  // namespace zam
