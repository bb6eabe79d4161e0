// Line-wise memo operations: modes, line breaks, the open rule (267), the
// capacity (268), reading lines back.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/screen/console_settings.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_buffer.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/memo_testsupport.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"

namespace zam::testing {
namespace {

class MemoLinesTest : public ::testing::Test {
protected:
    ScratchDir dir;
    MemoTestSettings fresh;
    AddressTable adr;

    void SetUp() override {
        settings.safety_on = 0;
        create_table(adr.def, "ADR");
        use_table(adr.def);
        append_blank(adr.def);
    }
    // The memo as the file holds it now (through a fresh read).
    std::string stored() {
        memo_open(adr.comment, kMemoRead);
        std::string all;
        char line[256];
        while (!memo_at_end(adr.comment)) {
            memo_read_line(adr.comment, line);
            all += line;
            all += '|';
        }
        memo_close(adr.comment);
        return all;
    }
};

TEST_F(MemoLinesTest, WriteContinuesTheLineAndWriteLineStartsANewOne) {
    struct Case {
        const char* what;
        void (*second)(MemoField&, const char*);
        const char* lines;
    };
    const Case cases[] = {
        // Saving ends the last line with a blank (the final-line rule).
        {"write, write", memo_write, "AB |"},
        {"write, write_line", memo_write_line, "A|B |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memo_open(adr.comment, kMemoWrite);
        memo_write(adr.comment, "A");
        c.second(adr.comment, "B");
        memo_close(adr.comment);
        EXPECT_EQ(stored(), c.lines);
    }
    memo_open(adr.comment, kMemoWrite);
    memo_write_line(adr.comment, "first");  // on the empty memo: an empty first line
    memo_write_line(adr.comment, "second");
    memo_close(adr.comment);
    EXPECT_EQ(stored(), "|first|second |");
}

TEST_F(MemoLinesTest, AppendKeepsTheTextAndReadModeChangesNothing) {
    memo_open(adr.comment, kMemoWrite);
    memo_write(adr.comment, "Kunde");
    memo_close(adr.comment);
    const std::uint32_t block = adr.comment.value.block;
    memo_open(adr.comment, kMemoAppend);
    memo_write(adr.comment, "seit 1990");
    memo_close(adr.comment);
    EXPECT_EQ(stored(), "Kunde |seit 1990 |");
    // Longer than what was loaded: a new place at the end, even though the
    // old block had room.
    EXPECT_EQ(adr.comment.value.block, block + 1);
    memo_open(adr.comment, kMemoRead);
    EXPECT_EQ(adr.comment.value.buffer->modified, 0);
    EXPECT_EQ(memo_room(adr.comment), 5120u - adr.comment.value.buffer->length);
    memo_close(adr.comment);
    EXPECT_EQ(adr.comment.value.buffer, nullptr);
}

TEST_F(MemoLinesTest, ReadLineCutsAtTheLongestValueAndMovesPastTheLine) {
    memo_open(adr.comment, kMemoWrite);
    memo_write(adr.comment, std::string(255, 'x').c_str());
    memo_write(adr.comment, std::string(45, 'y').c_str());
    memo_write_line(adr.comment, "next");
    memo_close(adr.comment);
    memo_open(adr.comment, kMemoRead);
    char line[256];
    memo_read_line(adr.comment, line);
    EXPECT_EQ(std::string(line), std::string(255, 'x'));
    memo_read_line(adr.comment, line);
    EXPECT_STREQ(line, "next ");
    memo_read_line(adr.comment, line);  // at the end: the empty string
    EXPECT_STREQ(line, "");
    EXPECT_EQ(memo_at_end(adr.comment), 1);
    memo_close(adr.comment);
}

TEST_F(MemoLinesTest, OperationsOnAMemoThatIsNotOpenAreError267) {
    char line[256];
    EXPECT_EQ(runtime_error_in([&] { memo_read_line(adr.comment, line); }), 267);
    EXPECT_EQ(runtime_error_in([&] { memo_at_end(adr.comment); }), 267);
    EXPECT_EQ(runtime_error_in([&] { memo_room(adr.comment); }), 267);
    EXPECT_EQ(runtime_error_in([&] { memo_write(adr.comment, "x"); }), 267);
    EXPECT_EQ(runtime_error_in([&] { memo_write_line(adr.comment, "x"); }), 267);
    memo_allocate(adr.comment, 1);  // allocated, but not open
    EXPECT_EQ(runtime_error_in([&] { memo_write(adr.comment, "x"); }), 267);
    memo_close(adr.comment);  // not open: nothing happens
    EXPECT_NE(adr.comment.value.buffer, nullptr);
    memo_free(adr.comment);
    EXPECT_EQ(runtime_error_in([&] { memo_close(adr.comment); }), 0);
}

TEST_F(MemoLinesTest, WritingPastTheCapacityIsError268) {
    settings.memo_capacity = 10;
    memo_open(adr.comment, kMemoWrite);
    memo_write(adr.comment, "123456789");  // 9 + NUL: exactly full
    EXPECT_EQ(memo_room(adr.comment), 0u);
    EXPECT_EQ(runtime_error_in([&] { memo_write(adr.comment, "x"); }), 268);
    memo_free(adr.comment);
    memo_open(adr.comment, kMemoWrite);
    memo_write(adr.comment, "12345678");
    EXPECT_EQ(runtime_error_in([&] { memo_write_line(adr.comment, "x"); }), 268);
    memo_free(adr.comment);
}

TEST_F(MemoLinesTest, MemoExistsFollowsTheBlockNumber) {
    fetch_fields({&adr.comment});  // blanks in the new record
    EXPECT_EQ(memo_exists(adr.comment), 0);
    memo_open(adr.comment, kMemoWrite);
    memo_write(adr.comment, "x");
    memo_close(adr.comment);
    EXPECT_EQ(memo_exists(adr.comment), 1);
    fetch_fields({&adr.comment});
    EXPECT_EQ(memo_exists(adr.comment), 1);
}

}  // namespace
}  // namespace zam::testing
