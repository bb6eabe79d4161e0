// Memo files written by other programs: memos ended by 1Ah 1Ah, CR LF line
// ends, zero-padded block numbers, a file that ends inside its last block,
// block 0 holding their next free block.  All read as their writers meant,
// and a new memo goes after the last whole block.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/settings.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_buffer.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/memo_testsupport.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::testing {
namespace {

namespace fs = std::filesystem;

std::string cp(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(utf8_to_cp437(utf8, out));
    return out;
}

std::vector<std::string> expected_memos(const std::string& eol, bool with_deleted) {
    std::string talks;
    for (int k = 1; k <= 9; ++k) {
        if (k > 1) talks += eol;
        talks += "0" + std::to_string(k) +
                 ": Gespräch mit Frau Öztürk über die Lieferung nach Düsseldorf, Grüße an alle.";
    }
    std::vector<std::string> m = {"Kunde seit 1990." + eol + "Ruft gern abends an.", ""};
    if (with_deleted) m.push_back("Verzogen, Adresse ungültig.");
    m.push_back(talks);
    m.push_back("");
    // "ì" is 8Dh in code page 437: the soft return.
    m.push_back("Erste Zeile" + eol + "zweite Zeile mit weichemìUmbruch" + eol + "Ende ");
    for (auto& s : m) s = cp(s);
    return m;
}

struct Writer {
    const char* folder;
    const char* table;
    const char* memo;
    const char* eol;
    bool keeps_deleted;
};

TEST(MemoFixtures, OtherProgramsMemosReadAndANewMemoGoesAfterTheLastWholeBlock) {
    const Writer writers[] = {{"libreoffice", "ADR.dbf", "ADR.dbt", "\r\n", false},
                              {"perl-xbase", "ADR.dbf", "ADR.dbt", "\r", true},
                              {"python-dbf", "ADR.DBF", "ADR.DBT", "\r", true}};
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.folder);
        ScratchDir dir;
        MemoTestSettings fresh;
        const fs::path from = fs::path(__FILE__).parent_path() / "testdata" / w.folder;
        fs::copy_file(from / w.table, w.table);
        fs::copy_file(from / w.memo, w.memo);
        const std::string memo_before = read_file(w.memo);
        ASSERT_NE(memo_before.size() % 512, 0u);  // ends inside its last block

        AddressTable adr;  // opened as "ADR.DBF": names match in any case
        ASSERT_EQ(runtime_error_in([&] { use_table(adr.def); }), 0);
        const std::vector<std::string> memos = expected_memos(w.eol, w.keeps_deleted);
        ASSERT_EQ(record_count_of(&adr.def), memos.size());
        std::uint32_t no_memo = 0;
        for (std::uint32_t r = 1; r <= memos.size(); ++r) {
            SCOPED_TRACE(r);
            go_record(adr.def, r);
            fetch_fields({&adr.comment});
            memo_allocate(adr.comment, 1);
            MemoBuffer& b = *adr.comment.value.buffer;
            memo_load(b, adr.comment.value.block, 0);
            ASSERT_GE(b.length, 1u);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(b.text), b.length - 1), memos[r - 1]);
            memo_free(adr.comment);
            if (memos[r - 1].empty() && no_memo == 0) no_memo = r;
        }
        // Line form: CR LF is one line end, the soft return ends a line too.
        go_record(adr.def, static_cast<std::uint32_t>(memos.size()));
        fetch_fields({&adr.comment});
        memo_open(adr.comment, kMemoRead);
        std::vector<std::string> lines;
        char line[256];
        while (!memo_at_end(adr.comment)) {
            memo_read_line(adr.comment, line);
            lines.push_back(line);
        }
        memo_close(adr.comment);
        EXPECT_EQ(lines, (std::vector<std::string>{"Erste Zeile", "zweite Zeile mit weichem",
                                                   "Umbruch", "Ende "}));

        // A new memo for a record without one.
        go_record(adr.def, no_memo);
        fetch_fields({&adr.comment});
        memo_open(adr.comment, kMemoWrite);
        memo_write(adr.comment, "Neu");
        memo_close(adr.comment);
        const std::uint32_t end_block = static_cast<std::uint32_t>((memo_before.size() + 511) / 512);
        EXPECT_EQ(adr.comment.value.block, end_block);
        close_table(adr.def);

        const std::string memo_after = read_file(w.memo);
        ASSERT_EQ(memo_after.size(), (end_block + 1) * 512u);
        // Everything of theirs is kept, but block 0's next free block.
        EXPECT_EQ(memo_after.substr(4, memo_before.size() - 4), memo_before.substr(4));
        EXPECT_EQ(get_u32(reinterpret_cast<const std::uint8_t*>(memo_after.data())), end_block + 1);
        EXPECT_EQ(memo_after.substr(end_block * 512u, 5), "Neu \x1a");
    }
}

}  // namespace
}  // namespace zam::testing
