// USE and CLOSE: names, modes, refusals, damaged files, the area slots.
#include <cstring>
#include <filesystem>

#include "runtime/core/close_registry.hpp"
#include "runtime/table/dbf_format.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/table/table_test_env.hpp"

namespace zam {
namespace {

using testing::FieldLayout;
using testing::read_file;
using testing::record_bytes;
using testing::table_bytes;
using testing::TableTest;
using testing::write_file;

const std::vector<FieldLayout> kFields = {{"NAME", 'C', 10}, {"QTY", 'N', 5}};

std::string two_records() {
    return table_bytes(kFields, {record_bytes(kFields, {"Anna", "    1"}),
                                 record_bytes(kFields, {"Paul", "    2"})});
}

class OpenTest : public TableTest {
protected:
    CharField<10> name{"name"};
    NumField<5> qty{"qty"};
};

TEST_F(OpenTest, NameWithoutExtensionThenWithDbf) {
    write_file("ADR", two_records());
    write_file("ADR.dbf", table_bytes(kFields, {}));
    TableDef exact{"ADR", {&name, &qty}};
    use_table(exact);
    EXPECT_STREQ(exact.work_area->path, "ADR");
    EXPECT_EQ(record_count_of(&exact), 2u);
    EXPECT_EQ(settings.current_table, &exact);
    close_table(exact);
    EXPECT_EQ(settings.current_table, nullptr);

    write_file("BOOK.DBF", two_records());
    TableDef book{"book", {&name, &qty}};
    use_table(book);  // the name matches "BOOK.DBF" case-insensitively
    EXPECT_STREQ(book.work_area->path, "book.dbf");
    close_table(book);
}

TEST_F(OpenTest, MissingFileIs302EvenWithExtension) {
    TableDef t{"NONE.DBF", {&name}};
    ProcessEndCapture end;
    EXPECT_TRUE(end.run([&] { use_table(t); }));
    EXPECT_EQ(end.error(), 302);
    EXPECT_EQ(t.work_area, nullptr);
}

TEST_F(OpenTest, EmptyTableIsAtEndAndTop) {
    write_file("E.DBF", table_bytes(kFields, {}));
    TableDef t{"E.DBF", {&name, &qty}};
    use_table(t);
    EXPECT_EQ(eof(&t), 1);
    EXPECT_EQ(bof_of(&t), 1);
    EXPECT_EQ(recno_of(&t), 1u);
    EXPECT_EQ(end_of_scope(t), 1);
    close_table(t);
    EXPECT_EQ(read_file("E.DBF"), table_bytes(kFields, {})) << "closing an unchanged table keeps its bytes";
}

TEST_F(OpenTest, SecondUseIs289AndUseInAreaReopens) {
    write_file("T.DBF", two_records());
    TableDef t{"T.DBF", {&name, &qty}};
    use_in_area(t);
    go_record(t, 2);
    ProcessEndCapture end;
    EXPECT_TRUE(end.run([&] { use_table(t); }));
    EXPECT_EQ(end.error(), 289);
    use_table(t);  // program end above closed it
    close_table(t);

    use_in_area(t);
    go_record(t, 2);
    use_in_area(t);  // same definition: closed and opened again
    EXPECT_EQ(recno_of(&t), 1u);
    EXPECT_EQ(settings.area_slots[0], &t);
    close_table(t);
    EXPECT_EQ(settings.area_slots[0], nullptr);
}

TEST_F(OpenTest, ExclusiveOpenRefusesASecondOpenWithLockError) {
    write_file("T.DBF", two_records());
    TableDef first{"T.DBF", {&name}};
    TableDef second{"T.DBF", {&qty}};
    use_table(first);
    settings.exclusive_on = 0;
    use_table(second);
    EXPECT_EQ(settings.lock_error, 32);
    EXPECT_EQ(second.work_area, nullptr);
    close_table(first);
    use_table(second);
    EXPECT_EQ(settings.lock_error, 0);
    close_table(second);
}

TEST_F(OpenTest, ReadOnlyFileIsRefusedWithLockError5) {
    write_file("RO.DBF", two_records());
    std::filesystem::permissions("RO.DBF", std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    TableDef t{"RO.DBF", {&name}};
    use_table(t);
    EXPECT_EQ(settings.lock_error, 5);
    EXPECT_EQ(t.work_area, nullptr);
}

TEST_F(OpenTest, UseInAreaClosesTheAreasOtherTable) {
    write_file("A.DBF", two_records());
    write_file("B.DBF", two_records());
    TableDef a{"A.DBF", {&name}};
    TableDef b{"B.DBF", {&qty}};
    settings.current_area = 3;
    use_in_area(a);
    EXPECT_EQ(settings.area_slots[2], &a);
    use_in_area(b);
    EXPECT_EQ(a.work_area, nullptr);
    EXPECT_EQ(settings.area_slots[2], &b);
    settings.current_area = 4;
    use_in_area(a);  // another area: both open
    EXPECT_NE(b.work_area, nullptr);
    close_databases();
    EXPECT_EQ(settings.area_slots[2], nullptr);
    EXPECT_EQ(settings.area_slots[3], nullptr);
}

TEST_F(OpenTest, RegistryEntryAndCloseDatabases) {
    write_file("T.DBF", two_records());
    TableDef t{"T.DBF", {&name, &qty}};
    use_table(t);
    const CloseEntry& e = close_entry(t.work_area->exit_slot);
    EXPECT_EQ(e.object, &t);
    EXPECT_EQ(e.kind, CloseKind::table);
    close_databases();
    EXPECT_EQ(t.work_area, nullptr);
    EXPECT_EQ(close_entry(0).routine, nullptr);
}

// Damaged files: each ends with its runtime error, never reading past a
// buffer or allocating what the header claims.
TEST_F(OpenTest, DamagedFilesEndWithTheirErrors) {
    const std::string good = two_records();
    auto with = [&](std::size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    std::string no_terminator = good;
    no_terminator[good.find('\x0d', 64)] = 'X';
    struct Case {
        const char* what;
        std::string bytes;
        std::uint16_t error;
    } cases[] = {
        {"shorter than 32 bytes", good.substr(0, 31), 256},
        {"wrong version", with(0, "\x04"), 257},
        {"dBASE IV memo version", with(0, "\x8b"), 257},
        {"descriptor area cut short", good.substr(0, 70), 257},
        {"no 0Dh terminator", no_terminator, 257},
        {"record length 0", with(10, std::string("\0\0", 2)), 257},
        {"header length below 33", with(8, std::string("\x20\0", 2)), 257},
        {"header length past the file", with(8, std::string("\xff\xff", 2)), 257},
        {"widths do not add up", with(10, std::string("\x20\0", 2)), 257},
    };
    for (const Case& c : cases) {
        write_file("BAD.DBF", c.bytes);
        TableDef t{"BAD.DBF", {&name}};
        ProcessEndCapture end;
        EXPECT_TRUE(end.run([&] { use_table(t); })) << c.what;
        EXPECT_EQ(end.error(), c.error) << c.what;
        EXPECT_EQ(t.work_area, nullptr) << c.what;
    }
}

TEST_F(OpenTest, FileShorterThanItsCountReadsBlanks) {
    // The header claims 70,000 records; the file holds two.
    write_file("T.DBF", table_bytes(kFields, {record_bytes(kFields, {"Anna", "1"}),
                                              record_bytes(kFields, {"Paul", "2"})},
                                    70000));
    TableDef t{"T.DBF", {&name, &qty}};
    use_table(t);
    go_record(t, 69999);
    fetch_fields({&name, &qty});
    EXPECT_STREQ(name.value, "          ");
    EXPECT_EQ(qty.value, 0);
    EXPECT_EQ(deleted(&t), 0);
    go_record(t, 2);
    fetch_fields({&name});
    EXPECT_STREQ(name.value, "Paul      ");
    close_table(t);
}

TEST_F(OpenTest, RecordLongerThanACacheBlockIs276) {
    std::vector<FieldLayout> wide;
    for (int i = 0; i < 70; ++i) wide.push_back({"F" + std::to_string(i), 'C', 250});  // 17,501 bytes
    write_file("W.DBF", table_bytes(wide, {}));
    TableDef t{"W.DBF", {}};
    ProcessEndCapture end;
    EXPECT_TRUE(end.run([&] { use_table(t); }));
    EXPECT_EQ(end.error(), 276);
    EXPECT_EQ(t.work_area, nullptr);
}

TEST_F(OpenTest, OperationsOnAClosedTableAre261) {
    TableDef t{"T.DBF", {&name}};
    ProcessEndCapture end;
    EXPECT_TRUE(end.run([&] { go_top(t); }));
    EXPECT_EQ(end.error(), 261);
    EXPECT_TRUE(end.run([&] { fetch_fields({&name}); }));
    EXPECT_EQ(end.error(), 261);
    EXPECT_TRUE(end.run([] { current_work_area(); }));
    EXPECT_EQ(end.error(), 261);
}

TEST_F(OpenTest, WorkAreaWithoutTableVersionIs269) {
    write_file("T.DBF", two_records());
    TableDef t{"T.DBF", {&name}};
    use_table(t);
    t.work_area->header.version = 0x8B;  // bit 7 masked off: 0Bh, not 03h
    ProcessEndCapture end;
    EXPECT_TRUE(end.run([&] { work_area_of(t); }));
    EXPECT_EQ(end.error(), 269);
    t.work_area->header.version = 0x03;
    close_table(t);
}

TEST_F(OpenTest, SetTableNameCutsAt80) {
    TableDef t{"book.dbf", {}};
    set_table_name(t, std::string(100, 'A').c_str());
    EXPECT_EQ(std::strlen(t.file_name), 80u);
    set_table_name(t, "ADR.DBF");
    EXPECT_STREQ(t.file_name, "ADR.DBF");
}

}  // namespace
}  // namespace zam
