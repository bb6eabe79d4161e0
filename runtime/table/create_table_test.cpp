// CREATE: the header, the name rules, the memo file with its block 0, the
// replace question.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/platform/testing/dos_fault_injection.hpp"
#include "runtime/platform/testing/fixed_clock.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/dbf_format.hpp"
#include "runtime/table/memo_testsupport.hpp"

namespace zam::testing {
namespace {

class CreateTableTest : public ::testing::Test {
protected:
    ScratchDir dir;
    MemoTestSettings fresh;
    AddressTable adr;
    void SetUp() override { settings.safety_on = 0; }
    void TearDown() override { settings.safety_on = 0; }
};

TEST_F(CreateTableTest, AddressTableHeaderDescriptorsAndMemoFile) {
    ScopedFixedClock clock({2024, 2, 29, 4, 9, 5, 3, 0});
    create_table(adr.def, "adr");
    const std::string t = read_file("adr.dbf");
    ASSERT_EQ(t.size(), 353u);  // header and descriptors only: no record, no 1Ah
    const auto* b = reinterpret_cast<const std::uint8_t*>(t.data());
    EXPECT_EQ(b[0], 0x83);
    EXPECT_EQ(b[1], 124);  // 2024 - 1900
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(b[3], 29);
    EXPECT_EQ(get_u32(b + 4), 0u);
    EXPECT_EQ(get_u16(b + 8), 353);
    EXPECT_EQ(get_u16(b + 10), 192);
    EXPECT_EQ(t.substr(12, 20), std::string(20, '\0'));
    const std::string first = t.substr(32, 32);
    EXPECT_EQ(first, std::string("FNAME\0\0\0\0\0\0C\0\0\0\0\x19\0", 18) + std::string(14, '\0'));
    const std::string last = t.substr(32 + 9 * 32, 32);
    EXPECT_EQ(last.substr(0, 12), std::string("COMMENT\0\0\0\0M", 12));
    EXPECT_EQ(last[16], 10);
    EXPECT_EQ(t[352], '\x0d');

    const std::string memo = read_file("adr.dbt");
    ASSERT_EQ(memo.size(), 512u);
    EXPECT_EQ(memo.substr(0, 4), std::string("\x01\0\0\0", 4));  // next free block
    EXPECT_EQ(memo.substr(4), std::string(508, '\0'));
}

TEST_F(CreateTableTest, NameRulesAndTablesWithoutMemo) {
    CharField<10> code{"code"};
    NumField<11> amount{"amount"};
    DateField when{"when"};
    TableDef plain{"plain", {&code, &amount, &when}};
    struct Case {
        const char* given;
        const char* table;
    };
    for (const Case c : {Case{"NUMS", "NUMS.dbf"}, Case{"NUMS.TAB", "NUMS.TAB"},
                         Case{"sub.dir/nums", "sub.dir/nums.dbf"}}) {
        SCOPED_TRACE(c.given);
        std::system("mkdir -p sub.dir");
        create_table(plain, c.given);
        const std::string t = read_file(c.table);
        ASSERT_EQ(t.size(), 32u * 4 + 1);
        EXPECT_EQ(t[0], 0x03);
        EXPECT_EQ(get_u16(reinterpret_cast<const std::uint8_t*>(t.data()) + 10), 1 + 10 + 11 + 8);
    }
    EXPECT_FALSE(std::filesystem::exists("NUMS.dbt"));  // no memo file made
    // With an extension the memo file takes the stem and the case of the
    // extension: ADR.DBF -> ADR.DBT.
    create_table(adr.def, "ADR.DBF");
    EXPECT_EQ(file_size("ADR.DBF"), 353u);
    EXPECT_EQ(file_size("ADR.DBT"), 512u);
}

// Keys for the replace question: nothing pending, then the answer.
std::uint16_t scripted_answer = 0;
std::uint16_t no_key_pending() { return 0; }
std::uint16_t read_answer() { return scripted_answer; }

TEST_F(CreateTableTest, ReplaceQuestionDecidesUnderSafety) {
    write_file("ADR.DBF", "old table");
    write_file("ADR.DBT", "old memo");
    const KeySource saved = key_source;
    key_source = KeySource{no_key_pending, read_answer};
    settings.safety_on = 1;
    scripted_answer = 'N';
    create_table(adr.def, "ADR.DBF");
    EXPECT_EQ(read_file("ADR.DBF"), "old table");
    EXPECT_EQ(read_file("ADR.DBT"), "old memo");
    scripted_answer = 'j';
    create_table(adr.def, "ADR.DBF");
    key_source = saved;
    EXPECT_EQ(file_size("ADR.DBF"), 353u);
    EXPECT_EQ(file_size("ADR.DBT"), 512u);
}

TEST_F(CreateTableTest, DosFailuresAreRuntimeErrors) {
    {
        ScopedDosServices<DosFaults> faults;
        faults->fail(DosCall::create, 1, dos_error::access_denied);
        EXPECT_EQ(runtime_error_in([&] { create_table(adr.def, "ADR"); }), 5);
    }
    {
        ScopedDosServices<DosFaults> faults;
        faults->short_write(1, 100);
        EXPECT_EQ(runtime_error_in([&] { create_table(adr.def, "ADR"); }), 294);
    }
    {
        ScopedDosServices<DosFaults> faults;  // the memo file cannot be made
        faults->fail(DosCall::create, 2, dos_error::path_not_found);
        EXPECT_EQ(runtime_error_in([&] { create_table(adr.def, "ADR"); }), 3);
    }
}

}  // namespace
}  // namespace zam::testing
