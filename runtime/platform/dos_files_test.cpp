// The host DOS file services: names, errors, the read-only attribute,
// devices, find-first, create-unique, reading, writing and seeking.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/platform/dos_names.hpp"
#include "runtime/platform/dos_services.hpp"
#include "runtime/platform/testing/fixed_clock.hpp"
#include "runtime/platform/testing/scratch_dir.hpp"

namespace zam {
namespace {

namespace fs = std::filesystem;

class DosFiles : public ::testing::Test {
protected:
    static void make(const std::string& name, const std::string& text = "abc") {
        std::ofstream(name, std::ios::binary) << text;
    }
    std::set<std::string> listing() const {
        std::set<std::string> s;
        for (auto& e : fs::directory_iterator(".")) s.insert(e.path().filename().string());
        return s;
    }
    DosHandle open_ok(const char* name, std::uint8_t mode) {
        auto r = dos.open(name, mode);
        EXPECT_TRUE(r.ok()) << name << " error " << r.error;
        return r.value;
    }

    DosServices& dos = host_dos_services();
    ScratchDir dir_{"zam-dos"};
};

TEST_F(DosFiles, NamesMatchExistingEntriesIgnoringCase) {
    make("Adr.Dbf", "hello");
    fs::create_directory("Data");
    make("Data/Notes.txt", "n");
    for (const char* name : {"ADR.DBF", "adr.dbf", "Adr.Dbf", "C:ADR.DBF", "c:adr.dbf", "ADR.DBF."}) {
        auto r = dos.open(name, dos_open::read);
        ASSERT_TRUE(r.ok()) << name;
        char buf[8] = {};
        EXPECT_EQ(dos.read(r.value, buf, 8).value, 5u) << name;
        dos.close(r.value);
    }
    for (const char* name : {"DATA\\NOTES.TXT", "data/notes.txt", "C:DATA\\Notes.TXT", "data\\\\NOTES.TXT"}) {
        auto r = dos.open(name, dos_open::read);
        EXPECT_TRUE(r.ok()) << name;
        if (r.ok()) dos.close(r.value);
    }
    std::string abs = "C:" + dir_.path().string() + "/DATA\\notes.TXT";
    auto r = dos.open(abs.c_str(), dos_open::read);
    EXPECT_TRUE(r.ok()) << abs;
    if (r.ok()) dos.close(r.value);

    // Create over an existing entry keeps its spelling; a new file keeps
    // the spelling it was created with.
    auto c = dos.create("ADR.DBF", 0);
    ASSERT_TRUE(c.ok());
    dos.close(c.value);
    auto n = dos.create("NeuDatei.TXT", 0);
    ASSERT_TRUE(n.ok());
    dos.close(n.value);
    EXPECT_EQ(listing(), (std::set<std::string>{"Adr.Dbf", "Data", "NeuDatei.TXT"}));
    EXPECT_EQ(fs::file_size("Adr.Dbf"), 0u) << "create truncates";

    EXPECT_TRUE(dos.rename("adr.DBF", "data\\ADR2.DBF").ok());
    EXPECT_TRUE(fs::exists("Data/ADR2.DBF"));
    EXPECT_TRUE(dos.delete_file("DATA/adr2.dbf").ok());
    EXPECT_FALSE(fs::exists("Data/ADR2.DBF"));
}

TEST_F(DosFiles, UmlautsInNamesAreCodePage437AndFoldLikeDos) {
    make("Müller.txt", "x");
    // "MÜLLER.TXT" in code page 437: Ü = 9Ah.
    auto r = dos.open("M\x9ALLER.TXT", dos_open::read);
    EXPECT_TRUE(r.ok());
    if (r.ok()) dos.close(r.value);
    auto c = dos.create("Gr\x94\xE1" "e.txt", 0);  // "Größe.txt"
    ASSERT_TRUE(c.ok());
    dos.close(c.value);
    EXPECT_TRUE(fs::exists("Größe.txt"));
}

TEST_F(DosFiles, ErrorCodes) {
    make("A.TXT");
    fs::create_directory("SUB");
    struct Case {
        const char* what;
        std::uint16_t got;
        std::uint16_t want;
    };
    Case cases[] = {
        {"open missing file", dos.open("NOPE.TXT", 0).error, dos_error::file_not_found},
        {"open in missing dir", dos.open("NODIR\\A.TXT", 0).error, dos_error::path_not_found},
        {"open with wildcard", dos.open("*.TXT", 0).error, dos_error::file_not_found},
        {"open directory", dos.open("SUB", 0).error, dos_error::access_denied},
        {"open bad mode", dos.open("A.TXT", 0x03).error, dos_error::invalid_access},
        {"open empty name", dos.open("", 0).error, dos_error::file_not_found},
        {"create in missing dir", dos.create("NODIR\\B.TXT", 0).error, dos_error::path_not_found},
        {"create over directory", dos.create("sub", 0).error, dos_error::access_denied},
        {"delete missing", dos.delete_file("NOPE.TXT").error, dos_error::file_not_found},
        {"delete directory", dos.delete_file("SUB").error, dos_error::access_denied},
        {"rename missing", dos.rename("NOPE.TXT", "X.TXT").error, dos_error::file_not_found},
        {"rename onto existing", dos.rename("A.TXT", "SUB").error, dos_error::access_denied},
        {"close bad handle", dos.close(200).error, dos_error::invalid_handle},
        {"read bad handle", dos.read(77, nullptr, 0).error, dos_error::invalid_handle},
        {"lock bad handle", dos.lock_region(99, 0, 1).error, dos_error::invalid_handle},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(dos.extended_error(), dos_error::invalid_handle) << "the last failure";
}

TEST_F(DosFiles, ReadOnlyAttributeIsMissingWritePermission) {
    make("RO.DBF", "keep");
    chmod("RO.DBF", 0444);
    EXPECT_EQ(dos.open("RO.DBF", dos_open::read_write).error, dos_error::access_denied);
    EXPECT_EQ(dos.open("RO.DBF", dos_open::write).error, dos_error::access_denied);
    EXPECT_EQ(dos.delete_file("ro.dbf").error, dos_error::access_denied);
    EXPECT_EQ(dos.rename("RO.DBF", "RW.DBF").error, dos_error::access_denied);
    EXPECT_EQ(dos.create("RO.DBF", 0).error, dos_error::access_denied);
    EXPECT_EQ(read_host_file("RO.DBF"), "keep");
    DosHandle h = open_ok("RO.DBF", dos_open::read);
    EXPECT_EQ(dos.write(h, "x", 1).error, dos_error::access_denied) << "handle opened for reading";
    dos.close(h);
    // Created read-only: this handle may still write, the file is read-only after.
    auto c = dos.create("NEW.DBF", dos_attr::read_only);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(dos.write(c.value, "ab", 2).value, 2u);
    dos.close(c.value);
    EXPECT_EQ(dos.delete_file("NEW.DBF").error, dos_error::access_denied);
}

TEST_F(DosFiles, ReadWriteSeekAndTruncate) {
    auto c = dos.create("F.DAT", 0);
    ASSERT_TRUE(c.ok());
    DosHandle h = c.value;
    EXPECT_EQ(dos.write(h, "0123456789", 10).value, 10u);
    EXPECT_EQ(dos.seek(h, 0, SeekFrom::end).value, 10u);
    EXPECT_EQ(dos.seek(h, -4, SeekFrom::current).value, 6u);
    char buf[16] = {};
    EXPECT_EQ(dos.read(h, buf, 16).value, 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(dos.read(h, buf, 16).value, 0u) << "end of file";
    EXPECT_EQ(dos.seek(h, -1, SeekFrom::start).error, dos_error::seek_error);
    EXPECT_EQ(dos.seek(h, 0x100000000ll, SeekFrom::start).error, dos_error::seek_error);
    // A write of no bytes sets the size to the position, shorter or longer.
    EXPECT_EQ(dos.seek(h, 3, SeekFrom::start).value, 3u);
    EXPECT_TRUE(dos.write(h, nullptr, 0).ok());
    EXPECT_EQ(fs::file_size("F.DAT"), 3u);
    EXPECT_EQ(dos.seek(h, 600, SeekFrom::start).value, 600u);
    EXPECT_TRUE(dos.write(h, nullptr, 0).ok());
    EXPECT_EQ(fs::file_size("F.DAT"), 600u);
    // A seek past the end and a write there fill the gap with zeros.
    EXPECT_EQ(dos.seek(h, 1000, SeekFrom::start).value, 1000u);
    EXPECT_EQ(dos.write(h, "Z", 1).value, 1u);
    EXPECT_EQ(fs::file_size("F.DAT"), 1001u);
    EXPECT_EQ(dos.device_info(h).value & dos_device::is_character_device, 0);
    EXPECT_TRUE(dos.close(h).ok());
    EXPECT_EQ(dos.close(h).error, dos_error::invalid_handle) << "closed twice";
    // A handle opened for writing only cannot read.
    DosHandle w = open_ok("F.DAT", dos_open::write);
    EXPECT_EQ(dos.read(w, buf, 1).error, dos_error::access_denied);
    dos.close(w);
}

TEST_F(DosFiles, LargeWritesAtAnyPositionLandWhole) {
    // Large writes go to the system in pieces; whatever the position, every
    // byte lands in its place and the position moves on by the whole count.
    std::vector<char> data(300000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    for (std::int64_t at : {0ll, 1ll, 65535ll, 65536ll, 70001ll}) {
        auto c = dos.create("BIG.DAT", 0);
        ASSERT_TRUE(c.ok());
        DosHandle h = c.value;
        ASSERT_EQ(dos.seek(h, at, SeekFrom::start).value, std::uint32_t(at));
        EXPECT_EQ(dos.write(h, data.data(), std::uint32_t(data.size())).value, data.size()) << at;
        EXPECT_EQ(dos.seek(h, 0, SeekFrom::current).value, std::uint32_t(at + data.size())) << at;
        std::vector<char> back(data.size());
        ASSERT_EQ(dos.seek(h, at, SeekFrom::start).value, std::uint32_t(at));
        EXPECT_EQ(dos.read(h, back.data(), std::uint32_t(back.size())).value, back.size()) << at;
        EXPECT_TRUE(back == data) << at;
        EXPECT_EQ(fs::file_size("BIG.DAT"), std::uintmax_t(at + data.size())) << at;
        dos.close(h);
    }
}

TEST_F(DosFiles, DevicesAnswerAsCharacterDevices) {
    for (const char* name : {"NUL", "nul.txt", "C:\\TMP\\NUL", "LPT1", "lpt2:", "PRN", "Lpt4.prn"}) {
        auto r = dos.open(name, dos_open::read_write);
        ASSERT_TRUE(r.ok()) << name;
        auto info = dos.device_info(r.value);
        EXPECT_TRUE(info.ok());
        EXPECT_NE(info.value & dos_device::is_character_device, 0) << name;
        dos.close(r.value);
    }
    auto nul = dos.create("NUL", 0);
    ASSERT_TRUE(nul.ok());
    EXPECT_EQ(dos.write(nul.value, "gone", 4).value, 4u);
    char c;
    EXPECT_EQ(dos.read(nul.value, &c, 1).value, 0u);
    EXPECT_NE(dos.device_info(nul.value).value & dos_device::nul_device, 0);
    dos.close(nul.value);
    EXPECT_TRUE(listing().empty()) << "devices are no files";
    // The standard handles: 0 input, 1 output, 4 the printer.
    EXPECT_NE(dos.device_info(0).value & dos_device::console_input, 0);
    EXPECT_NE(dos.device_info(1).value & dos_device::console_output, 0);
    EXPECT_NE(dos.device_info(4).value & dos_device::is_character_device, 0);
}

TEST_F(DosFiles, FindFirstFollowsTheAttributeRule) {
    make("ADR.DBF", "12345");
    make("adr.dbt");
    make("ro.dbf");
    chmod("ro.dbf", 0444);
    make(".hidden.dbf");
    fs::create_directory("DIR.DBF");
    FindRecord f;
    std::set<std::string> found;
    for (auto s = dos.find_first("*.DBF", 0, f); s.ok(); s = dos.find_next(f)) found.insert(f.name);
    EXPECT_EQ(found, (std::set<std::string>{"ADR.DBF", "ro.dbf"})) << "no hidden files, no directories";
    EXPECT_EQ(dos.find_next(f).error, dos_error::no_more_files);

    ASSERT_TRUE(dos.find_first("adr.dbf", 0, f).ok());
    EXPECT_STREQ(f.name, "ADR.DBF");
    EXPECT_EQ(f.size, 5u);
    EXPECT_EQ(f.attribute, dos_attr::archive);
    ASSERT_TRUE(dos.find_first("RO.DBF", 0, f).ok());
    EXPECT_EQ(f.attribute, dos_attr::archive | dos_attr::read_only) << "read-only files are found with attribute 0";

    found.clear();
    for (auto s = dos.find_first("*.*", dos_attr::directory | dos_attr::hidden, f); s.ok(); s = dos.find_next(f))
        found.insert(f.name);
    EXPECT_EQ(found, (std::set<std::string>{"ADR.DBF", "adr.dbt", "ro.dbf", ".hidden.dbf", "DIR.DBF"}));

    EXPECT_EQ(dos.find_first("NONE.*", 0, f).error, dos_error::file_not_found);
    EXPECT_EQ(dos.find_first("NODIR\\*.*", 0, f).error, dos_error::path_not_found);
    EXPECT_EQ(dos.find_first("DIR.DBF", 0, f).error, dos_error::file_not_found);
    ASSERT_TRUE(dos.find_first("ADR.D?T", 0, f).ok());
    EXPECT_STREQ(f.name, "adr.dbt");
}

TEST(DosWildcards, Patterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "README", true},     {"*.DBF", "adr.dbf", true}, {"*.DBF", "adr.dbt", false},
        {"A?R.*", "ADR.NTX", true},  {"ADR.*", "ADR", true},     {"ADR.*", "ADRX", false},
        {"?", "AB", false},          {"*", "x.y", true},         {"M\x9A*", "m\x81ller", true},
        {"T*.TMP", "TEST.TMP", true}, {"T*.TMP", "TEST.TMPX", false},
    };
    for (const Case& c : cases) EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(DosFiles, CreateUniqueMakesNewNamesInTheDirectory) {
    std::string cwd;
    ASSERT_TRUE(dos.current_directory(0, cwd).ok());
    EXPECT_EQ(cwd.find('/'), std::string::npos);
    EXPECT_NE(cwd.front(), '\\');
    std::string path = "\\" + cwd + "\\";
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        std::string p = path;
        auto r = dos.create_unique(p, 0);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(p.substr(0, path.size()), path);
        EXPECT_EQ(dos.write(r.value, "run", 3).value, 3u);
        dos.close(r.value);
        names.insert(p);
        EXPECT_TRUE(dos.delete_file(p.c_str()).ok()) << p;
    }
    EXPECT_EQ(names.size(), 3u);
    std::string here;
    auto r = dos.create_unique(here, 0);
    ASSERT_TRUE(r.ok());
    dos.close(r.value);
    EXPECT_TRUE(fs::exists(here));
    std::string missing = "\\no\\such\\dir\\";
    EXPECT_EQ(dos.create_unique(missing, 0).error, dos_error::path_not_found);
}

TEST_F(DosFiles, RenameReplacingPutsTheNewFileInPlace) {
    make("OLD.DBF", "old");
    make("$ZZPACK$.TMP", "new");
    EXPECT_EQ(dos.rename("$zzpack$.tmp", "old.dbf").error, dos_error::access_denied);
    EXPECT_TRUE(dos.rename_replacing("$zzpack$.tmp", "old.dbf").ok());
    EXPECT_EQ(listing(), (std::set<std::string>{"OLD.DBF"}));
    EXPECT_EQ(read_host_file("OLD.DBF"), "new");
    // Renaming to another spelling of the same name changes the spelling.
    EXPECT_TRUE(dos.rename("OLD.DBF", "Old.dbf").ok());
    EXPECT_EQ(listing(), (std::set<std::string>{"Old.dbf"}));
}

TEST_F(DosFiles, DateAndTimeComeFromTheReplaceableClock) {
    ScopedFixedClock clock({2024, 2, 29, 4, 9, 5, 3, 7});
    DosDate d = dos.get_date();
    DosTime t = dos.get_time();
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 29);
    EXPECT_EQ(d.weekday, 4);
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 3);
    EXPECT_EQ(t.hundredths, 7);
}

TEST_F(DosFiles, TooManyOpenFiles) {
    make("A.TXT");
    std::vector<DosHandle> hs;
    std::uint16_t last = 0;
    for (int i = 0; i < 300; ++i) {
        auto r = dos.open("A.TXT", dos_open::read);
        if (!r.ok()) {
            last = r.error;
            break;
        }
        hs.push_back(r.value);
    }
    EXPECT_EQ(last, dos_error::too_many_open_files);
    EXPECT_LE(hs.size(), 255u);
    for (DosHandle h : hs) dos.close(h);
}

}  // namespace
}  // namespace zam
