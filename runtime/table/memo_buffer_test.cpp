// Loading and saving memo texts: line form, the final-line rule, in place
// or at the end of the file, block 0's next free block, bad memo files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/settings.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_buffer.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/memo_testsupport.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::testing {
namespace {

const std::vector<FieldLayout> kAddressFields = {
    {"FNAME", 'C', 25}, {"LNAME", 'C', 25}, {"ADDRES", 'C', 50}, {"CITY", 'C', 35},
    {"STATE", 'C', 2},  {"ZIP", 'C', 10},   {"HPHONE", 'C', 13}, {"WPHONE", 'C', 13},
    {"BDATE", 'D', 8},  {"COMMENT", 'M', 10}};

std::string block0(std::uint32_t next_free) {
    std::string b(512, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((next_free >> (8 * i)) & 0xFF);
    return b;
}

// A memo padded to whole blocks with `pad`.
std::string memo_blocks(const std::string& text, char pad = '\0') {
    std::string b = text;
    b.resize((b.size() + 511) / 512 * 512, pad);
    return b;
}

std::string comment_field(std::uint32_t block) {
    if (block == 0) return std::string(10, ' ');
    std::string digits = std::to_string(block);
    return std::string(10 - digits.size(), ' ') + digits;
}

// ADR.DBF with one record per entry of `blocks` (its memo block numbers)
// and ADR.DBT as given.
void write_address_files(const std::vector<std::uint32_t>& blocks, const std::string& memo) {
    std::vector<std::string> records;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        records.push_back(record_bytes(kAddressFields, {"Name" + std::to_string(i + 1), "", "", "",
                                                        "", "", "", "", "", ""}) );
        records.back().replace(records.back().size() - 10, 10, comment_field(blocks[i]));
    }
    write_file("ADR.DBF", table_bytes(kAddressFields, records));
    write_file("ADR.DBT", memo);
}

class MemoBufferTest : public ::testing::Test {
protected:
    ScratchDir dir;
    MemoTestSettings fresh;
    AddressTable adr;

    void open() { ASSERT_EQ(runtime_error_in([&] { use_table(adr.def); }), 0); }
    void go(std::uint32_t n) {
        go_record(adr.def, n);
        fetch_fields({&adr.comment});
    }
    std::string memo_file() { return read_file("ADR.DBT"); }
};

TEST_F(MemoBufferTest, CrLfTextLoadsInLineFormAndSavesWithTheFinalLineRule) {
    write_address_files({1}, block0(2) + memo_blocks("AB\r\nCD\x1a"));
    open();
    go(1);
    memo_allocate(adr.comment, 1);
    MemoBuffer& b = *adr.comment.value.buffer;
    memo_load(b, 1, 1);
    EXPECT_EQ(b.length, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.text), 6), std::string("AB\0CD\0", 6));
    EXPECT_EQ(b.loaded_length, 7u);
    b.modified = 1;
    EXPECT_EQ(memo_save(adr.comment), 1u);  // 7 bytes: in place
    memo_free(adr.comment);
    EXPECT_EQ(adr.comment.value.buffer, nullptr);
    close_table(adr.def);
    // Our memo's 1Ah is followed by 1Ah up to the block boundary.
    EXPECT_EQ(memo_block(memo_file(), 1), "AB\rCD \x1a" + std::string(505, '\x1a'));
}

TEST_F(MemoBufferTest, LoadInFileFormKeepsTheBytesUpToTheFirstEndMark) {
    // Another program's memo ended by 1Ah 1Ah, with an 8Dh soft return.
    write_address_files({1}, block0(2) + memo_blocks("x\x8dy\r\nz\x1a\x1a"));
    open();
    memo_allocate(adr.comment, 1);
    MemoBuffer& b = *adr.comment.value.buffer;
    memo_load(b, 1, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.text), b.length), "x\x8dy\r\nz\x1a");
    memo_load(b, 1, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.text), b.length), std::string("x\0y\0z\0", 6));
    memo_load(b, 0, 1);  // no memo: one empty line
    EXPECT_EQ(b.length, 1u);
    EXPECT_EQ(b.text[0], 0);
    EXPECT_EQ(b.loaded_length, 0u);
    memo_free(adr.comment);
}

TEST_F(MemoBufferTest, LongerMemoMovesToTheEndAndTheRecordFollows) {
    write_address_files({1}, block0(2) + memo_blocks(std::string(100, 'a') + "\x1a"));
    open();
    go(1);
    memo_open(adr.comment, kMemoWrite);
    memo_write(adr.comment, std::string(255, 'b').c_str());
    memo_write(adr.comment, std::string(255, 'c').c_str());
    memo_write(adr.comment, std::string(90, 'd').c_str());
    memo_close(adr.comment);
    EXPECT_EQ(adr.comment.value.block, 2u);
    close_table(adr.def);
    const std::string memo = memo_file();
    ASSERT_EQ(memo.size(), 4u * 512);  // block 0, the old memo, two new blocks
    EXPECT_EQ(memo_block(memo, 1, 101), std::string(100, 'a') + "\x1a");  // abandoned, unchanged
    // 600 bytes, the final-line rule turns the last NUL into a blank.
    EXPECT_EQ(memo.substr(1024, 602),
              std::string(255, 'b') + std::string(255, 'c') + std::string(89, 'd') + "d \x1a");
    EXPECT_EQ(memo.substr(0, 4), std::string("\x04\0\0\0", 4));  // next free block
    const std::string table = read_file("ADR.DBF");
    EXPECT_EQ(table.substr(table.size() - 10), comment_field(2));
}

TEST_F(MemoBufferTest, ShorterMemoIsRewrittenInPlace) {
    write_address_files({1}, block0(2) + memo_blocks(std::string(100, 'a') + "\x1a"));
    open();
    go(1);
    memo_open(adr.comment, kMemoWrite);
    memo_write(adr.comment, std::string(49, 'e').c_str());
    memo_close(adr.comment);
    EXPECT_EQ(adr.comment.value.block, 1u);
    close_table(adr.def);
    const std::string memo = memo_file();
    EXPECT_EQ(memo.size(), 2u * 512);
    EXPECT_EQ(memo_block(memo, 1), std::string(49, 'e') + " \x1a" + std::string(461, '\x1a'));
    EXPECT_EQ(memo.substr(0, 4), std::string("\x02\0\0\0", 4));
}

TEST_F(MemoBufferTest, EmptyWriteSavesASingleEndMarkAtTheEndOrInPlace) {
    write_address_files({0, 1}, block0(2) + memo_blocks("old\x1a"));
    open();
    go(1);  // no memo yet: a new block at the end
    memo_open(adr.comment, kMemoWrite);
    memo_close(adr.comment);
    EXPECT_EQ(adr.comment.value.block, 2u);
    go(2);  // had one: in place
    memo_open(adr.comment, kMemoWrite);
    memo_close(adr.comment);
    EXPECT_EQ(adr.comment.value.block, 1u);
    close_table(adr.def);
    const std::string memo = memo_file();
    EXPECT_EQ(memo_block(memo, 1), std::string(512, '\x1a'));
    EXPECT_EQ(memo_block(memo, 2), std::string(512, '\x1a'));
    EXPECT_EQ(memo.substr(0, 4), std::string("\x03\0\0\0", 4));
}

// A memo whose 1Ah would end exactly on a block boundary takes one block
// more, so readers that stop only at 1Ah 1Ah find the second one; in place
// over a memo that fills its block, nothing is written past it.
TEST_F(MemoBufferTest, EndMarkOnABlockBoundaryKeepsRoomForASecondOne) {
    const std::string full = std::string(511, 'f') + "\x1a";  // exactly one block
    write_address_files({1, 2, 0}, block0(3) + full + memo_blocks("next\x1a"));
    open();
    go(3);
    memo_allocate(adr.comment, 1);
    std::memcpy(adr.comment.value.buffer->text, std::string(511, 'n').c_str(), 511);
    adr.comment.value.buffer->text[511] = 0x1a;
    adr.comment.value.buffer->length = 512;  // file form, as the editor may leave it
    adr.comment.value.buffer->modified = 1;
    EXPECT_EQ(memo_save(adr.comment), 3u);
    memo_free(adr.comment);
    go(1);
    memo_allocate(adr.comment, 1);
    memo_load(*adr.comment.value.buffer, 1, 0);
    adr.comment.value.buffer->text[0] = 'F';
    adr.comment.value.buffer->modified = 1;
    EXPECT_EQ(memo_save(adr.comment), 1u);
    memo_free(adr.comment);
    close_table(adr.def);
    const std::string memo = memo_file();
    ASSERT_EQ(memo.size(), 5u * 512);
    EXPECT_EQ(memo_block(memo, 1), "F" + std::string(510, 'f') + "\x1a");
    EXPECT_EQ(memo_block(memo, 2, 5), "next\x1a");
    EXPECT_EQ(memo_block(memo, 3), std::string(511, 'n') + "\x1a");
    EXPECT_EQ(memo_block(memo, 4), std::string(512, '\x1a'));
    EXPECT_EQ(memo.substr(0, 4), std::string("\x05\0\0\0", 4));
}

// Memo files of other programs end inside their last block: a new memo
// goes to the next whole block, never over the last memo.
TEST_F(MemoBufferTest, NewMemoGoesAfterTheLastWholeBlockOfAnUnalignedFile) {
    write_address_files({1, 0}, block0(2) + "last memo\x1a\x1a");  // 523 bytes
    open();
    go(2);
    memo_open(adr.comment, kMemoWrite);
    memo_write(adr.comment, "neu");
    memo_close(adr.comment);
    EXPECT_EQ(adr.comment.value.block, 2u);
    close_table(adr.def);
    const std::string memo = memo_file();
    EXPECT_EQ(memo.substr(512, 11), "last memo\x1a\x1a");
    EXPECT_EQ(memo.substr(1024, 5), "neu \x1a");
}

// Block numbers are 32 bits: a memo file past 65,535 blocks (32 MiB) loads
// and saves the right memos.
TEST_F(MemoBufferTest, MemosBeyondBlock65535LoadAndSaveCorrectly) {
    write_address_files({70000, 65536 + 1}, block0(70001));
    {
        // Sparse file: only the two memo blocks are written.
        std::FILE* f = std::fopen("ADR.DBT", "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 65537L * 512, SEEK_SET);
        std::fwrite("wrap\x1a", 1, 5, f);  // where a 16-bit number of 70000 would not look
        std::fseek(f, 1L * 512, SEEK_SET);
        std::fwrite("one\x1a", 1, 4, f);
        std::fseek(f, 70000L * 512, SEEK_SET);
        std::fwrite("far away\x1a", 1, 9, f);
        std::fclose(f);
    }
    open();
    go(1);
    EXPECT_EQ(adr.comment.value.block, 70000u);
    memo_open(adr.comment, kMemoRead);
    char line[256];
    memo_read_line(adr.comment, line);
    EXPECT_STREQ(line, "far away");
    memo_close(adr.comment);
    // A longer memo goes to block 70001, after the last one.
    memo_open(adr.comment, kMemoAppend);
    memo_write(adr.comment, "and more text");
    memo_close(adr.comment);
    EXPECT_EQ(adr.comment.value.block, 70001u);
    go(2);
    memo_open(adr.comment, kMemoRead);
    memo_read_line(adr.comment, line);
    EXPECT_STREQ(line, "wrap");
    memo_close(adr.comment);
    close_table(adr.def);
    const std::string table = read_file("ADR.DBF");
    EXPECT_NE(table.find(comment_field(70001)), std::string::npos);
    const std::string memo = memo_file();
    EXPECT_EQ(memo.size(), 70002u * 512);
    EXPECT_EQ(memo.substr(70001u * 512, 24), "far away\rand more text \x1a");
    EXPECT_EQ(memo.substr(0, 4), std::string("\x72\x11\x01\0", 4));  // 70002
}

TEST_F(MemoBufferTest, BadMemoFilesStopWithError266) {
    struct Case {
        const char* what;
        std::uint32_t block;
        std::string memo;
    };
    const std::vector<Case> cases = {
        {"block past the end of the file", 9, block0(2) + memo_blocks("x\x1a")},
        {"memo without its end mark", 1, block0(2) + "no end mark"},
        {"memo longer than the capacity", 1, block0(12) + std::string(5120, 'x') + "\x1a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_address_files({c.block}, c.memo);
        open();
        go(1);
        EXPECT_EQ(runtime_error_in([&] { memo_open(adr.comment, kMemoRead); }), 266);
        memo_free(adr.comment);
        close_table(adr.def);
    }
    // Exactly the capacity, end mark included, still loads.
    write_address_files({1}, block0(12) + std::string(5119, 'x') + "\x1a");
    open();
    go(1);
    EXPECT_EQ(runtime_error_in([&] { memo_open(adr.comment, kMemoRead); }), 0);
    EXPECT_EQ(adr.comment.value.buffer->length, 5120u);
    memo_close(adr.comment);
}

TEST_F(MemoBufferTest, MissingMemoFileIsTheDosError) {
    write_address_files({0}, "");
    std::remove("ADR.DBT");
    EXPECT_EQ(runtime_error_in([&] { use_table(adr.def); }), 2);
}

// A version byte without the memo bit: the memo file is opened at first use
// instead of reading from handle 0 (standard input).
TEST_F(MemoBufferTest, MemoFieldOfATableWithoutTheMemoBitOpensItsFileAtFirstUse) {
    write_address_files({1}, block0(2) + memo_blocks("da\x1a"));
    std::string t = read_file("ADR.DBF");
    t[0] = '\x03';
    write_file("ADR.DBF", t);
    open();
    EXPECT_EQ(work_area_of(adr.def).memo_handle, 0);
    go(1);
    memo_allocate(adr.comment, 0);  // no handle taken: nothing is read
    EXPECT_EQ(runtime_error_in([&] { memo_load(*adr.comment.value.buffer, 1, 0); }), 6);
    memo_free(adr.comment);
    memo_open(adr.comment, kMemoRead);
    char line[256];
    memo_read_line(adr.comment, line);
    EXPECT_STREQ(line, "da");
    memo_close(adr.comment);
    std::remove("ADR.DBT");
    close_table(adr.def);
    open();
    go(1);
    EXPECT_EQ(runtime_error_in([&] { memo_open(adr.comment, kMemoRead); }), 2);
    memo_free(adr.comment);
}

}  // namespace
}  // namespace zam::testing
