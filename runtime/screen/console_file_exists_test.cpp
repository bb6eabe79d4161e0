#include "runtime/screen/console_file_exists.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/platform/testing/dos_fault_injection.hpp"
#include "runtime/screen/console_testsupport.hpp"

namespace zam {
namespace {

class FileExists : public ::testing::Test {
 protected:
  ConsoleTestDir dir_;
};

TEST_F(FileExists, FoundFilesAndTheirSize) {
  write_host_file("ADR.DBF", std::string(1234, 'x'));
  write_host_file("LEER.TXT", "");
  EXPECT_EQ(file_exists("ADR.DBF"), 1);
  EXPECT_EQ(file_exists("adr.dbf"), 1);
  EXPECT_EQ(file_size("Adr.Dbf"), 1234u);
  EXPECT_EQ(file_exists("LEER.TXT"), 1);
  EXPECT_EQ(file_size("LEER.TXT"), 0u);
  EXPECT_EQ(file_exists("FEHLT.DBF"), 0);
  EXPECT_EQ(file_size("FEHLT.DBF"), 0u);
}

TEST_F(FileExists, WildcardsNeverAskDos) {
  write_host_file("ADR.DBF", "x");
  ScopedDosServices<DosFaults> calls;
  for (const char* name : {"*.DBF", "ADR.*", "?DR.DBF", "AD?.DBF", "ADR.DB?", "*"}) {
    EXPECT_EQ(file_exists(name), 0) << name;
    EXPECT_EQ(file_size(name), 0u) << name;
  }
  EXPECT_EQ(calls->calls(DosCall::find_first), 0);
}

TEST_F(FileExists, HiddenFilesAndDirectoriesAreNotFound) {
  write_host_file(".versteckt", "x");
  std::filesystem::create_directory("ORDNER");
  EXPECT_EQ(file_exists(".versteckt"), 0);
  EXPECT_EQ(file_exists("ORDNER"), 0);
}

TEST_F(FileExists, ReadOnlyFilesAreFound) {
  write_host_file("NUR.TXT", "abc");
  std::filesystem::permissions("NUR.TXT", std::filesystem::perms::owner_read);
  EXPECT_EQ(file_exists("NUR.TXT"), 1);
  EXPECT_EQ(file_size("NUR.TXT"), 3u);
}

}  // namespace
}  // namespace zam
