// The editing engine end to end through the window form: typing in insert
// and overwrite mode, splitting and joining, the deletes, the 255-column
// line, the capacity rule, and where a saved memo lands in the memo file.
#include <string>

#include "runtime/memoedit/memoedit_test_env.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::testing {
namespace {

constexpr uint8_t kInsert = 0x80;

// Window rows 5-15, columns 10-69; status_on 1 makes row 15 the message row.
class MemoEditing : public MemoEditTest {
protected:
    int edit() { return edit_window(5, 10, 15, 69); }
};

TEST_F(MemoEditing, TypingOverwriteAndInsertThenSaveNewMemoAtTheEnd) {
    type("abc");
    keys({key::home});
    type("X");                   // overwrite: Xbc
    step([&] {
        EXPECT_EQ(row_from(5, 10, 60), "Xbc");
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 11}));
        bios_keyboard_flags = kInsert;
        type("Y");               // insert: XYbc
        keys({key::ctrl_w});
    });
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(record_block(), 1u);
    EXPECT_EQ(stored_memo(), "XYbc");
}

TEST_F(MemoEditing, SplitAndJoinWithEnterBackspaceAndDel) {
    type("eins zwei");
    keys({key::left, key::left, key::left, key::left, key::enter});  // "eins " | "zwei"
    step([&] {
        EXPECT_EQ(row_from(5, 10, 60), "eins");
        EXPECT_EQ(row_from(6, 10, 60), "zwei");
        EXPECT_EQ(cursor(), (std::pair<int, int>{6, 10}));
        keys({key::backspace});  // joined at the end of "eins" (its blank was cut)
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 60), "einszwei");
        EXPECT_EQ(row_from(6, 10, 60), "");
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 14}));
        keys({key::end, key::enter});
        type("drei");
        keys({key::up, key::end, key::right, key::right, key::del});  // join with a gap of two blanks
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 60), "einszwei  drei");
        keys({key::ctrl_w});
    });
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), "einszwei  drei");
}

TEST_F(MemoEditing, DeleteWordLineAndCharacter) {
    set_memo({"alpha  beta gamma", "zweite", "dritte"});
    keys({key::ctrl_t});         // "alpha" goes, its blanks stay
    step([&] {
        EXPECT_EQ(row_from(5, 10, 60), "  beta gamma");
        keys({key::ctrl_t});     // the blanks up to the next word
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 60), "beta gamma");
        keys({key::del, key::down, key::ctrl_y});  // "eta gamma"; the second line goes
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 60), "eta gamma");
        EXPECT_EQ(row_from(6, 10, 60), "dritte");
        EXPECT_EQ(row_from(7, 10, 60), "");
        keys({key::ctrl_y});     // the last line: only its characters go
    });
    step([&] {
        EXPECT_EQ(row_from(6, 10, 60), "");
        EXPECT_EQ(cursor(), (std::pair<int, int>{6, 10}));
        keys({key::ctrl_y});     // now empty and last: it goes, the line before is current
    });
    step([&] {
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 10}));
        keys({key::ctrl_y});     // the only line, not empty: its characters go
        keys({key::ctrl_y});     // the empty only line stays
        type("z");
        keys({key::ctrl_w});
    });
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), "z");
}

TEST_F(MemoEditing, TypingAtColumn254BreaksTheLineFirst) {
    type(std::string(254, 'x'));
    type("y");
    keys({key::ctrl_w});
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), std::string(254, 'x') + "\ry");
}

TEST_F(MemoEditing, InsertInFrontOfAFullLineLosesItsLastCharacter) {
    set_memo({std::string(254, 'a') + "Z"});
    bios_keyboard_flags = kInsert;
    type("b");
    keys({key::ctrl_w});
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), "b" + std::string(254, 'a'));
}

TEST_F(MemoEditing, JoinsLongerThan255CharactersAreRuntimeError303) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
    };
    const std::vector<Case> cases = {
        {"backspace at column 0", {key::down, key::backspace}},
        {"Del at the end of the line", {key::end, key::del}},
    };
    for (const Case& c : cases) {
        set_memo({std::string(200, 'a'), std::string(56, 'b')});
        for (uint16_t k : c.keys) headless_push_key(k);
        EXPECT_EQ(edit(), 303) << c.what;
        reopen();
        EXPECT_EQ(stored_memo(), std::string(200, 'a') + "\r" + std::string(56, 'b')) << c.what;
    }
}

TEST_F(MemoEditing, JoinsOfExactly255CharactersWork) {
    set_memo({std::string(200, 'a'), std::string(55, 'b')});
    keys({key::down, key::backspace, key::ctrl_w});
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), std::string(200, 'a') + std::string(55, 'b'));
}

TEST_F(MemoEditing, TextBeyondTheCapacityIsRefusedWithTheNote) {
    settings.memo_capacity = 16;
    set_memo({"0123456789abc"});  // 13 characters and the final zero: 14 bytes
    keys({key::end});
    type("d");                    // 15 bytes: fits
    type("e");                    // 16 bytes: the text and its zero fill the capacity
    type("f");                    // 17: refused when the line is written back
    keys({key::down});
    step([&] {
        EXPECT_EQ(row_from(15, 10, 60), "Memo zu gro\xE1, evtl. Datenverlust (Leertaste)");
        keys({'x', ' '});         // only the space bar ends the note
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 60), "0123456789abc");  // the line keeps its old text
        keys({key::end});
        type("de");
        keys({key::ctrl_w});
    });
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), "0123456789abcde");
    // What was saved loads again (no error 266).
    std::string back;
    EXPECT_FALSE(end_.run([&] {
        memo_open(note, kMemoRead);
        char line[256];
        memo_read_line(note, line);
        back = line;
        memo_close(note);
    })) << end_.error();
    EXPECT_EQ(back, "0123456789abcde");
}

TEST_F(MemoEditing, SplitAndJoinCheckTheRoomBeforeChangingAnything) {
    settings.memo_capacity = 11;
    set_memo({"abcdefghij"});     // 11 bytes with the final zero
    keys({key::right, key::right, key::enter});  // needs 12: refused
    step([&] {
        EXPECT_EQ(row_from(15, 10, 60), "Memo zu gro\xE1, evtl. Datenverlust (Leertaste)");
        keys({' '});
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 60), "abcdefghij");
        keys({key::ctrl_w});
    });
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), "abcdefghij");

    settings.memo_capacity = 16;
    set_memo({"abcdefghij", "k"}); // 13 bytes; Del at column 6 of "k" adds 5 blanks - 1 zero
    keys({key::end, key::right, key::right, key::right, key::right, key::right, key::del});
    step([&] {
        EXPECT_EQ(row_from(15, 10, 60), "Memo zu gro\xE1, evtl. Datenverlust (Leertaste)");
        keys({' '});
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 60), "abcdefghij");
        EXPECT_EQ(row_from(6, 10, 60), "k");
        keys({key::ctrl_w});
    });
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), "abcdefghij\rk");
}

TEST_F(MemoEditing, ShorterMemoIsRewrittenInPlaceLongerOneMovesToTheEnd) {
    set_memo({"Hallo Welt"});
    ASSERT_EQ(record_block(), 1u);
    keys({key::del, key::ctrl_w});
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(record_block(), 1u);
    EXPECT_EQ(stored_memo(), "allo Welt");

    keys({key::end});
    type(std::string(600, '.').substr(0, 200));
    keys({key::enter});
    type(std::string(200, '-'));
    keys({key::enter});
    type(std::string(200, '+'));
    keys({key::ctrl_w});
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(record_block(), 2u);  // after block 1, the end of the file
    EXPECT_EQ(stored_memo(), "allo Welt" + std::string(200, '.') + "\r" + std::string(200, '-') + "\r" +
                                 std::string(200, '+'));
    EXPECT_EQ(file_bytes("NOTES.DBT").substr(512, 9), "allo Welt");  // the old block is abandoned
}

TEST_F(MemoEditing, NewMemoSavedUnchangedWritesNothing) {
    keys({key::right, key::down, key::ctrl_w});
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(record_block(), 0u);
    EXPECT_EQ(file_bytes("NOTES.DBT").size(), 512u);
}

TEST_F(MemoEditing, LinesLongerThan255FromTheMemoFileAreBroken) {
    set_memo({std::string(300, 'q'), "end"});
    keys({key::down});
    step([&] {
        EXPECT_EQ(cursor(), (std::pair<int, int>{6, 10}));
        EXPECT_EQ(row_from(6, 10, 60), std::string(45, 'q'));
        EXPECT_EQ(row_from(7, 10, 60), "end");
        keys({key::end, key::ctrl_w});
    });
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), std::string(255, 'q') + "\r" + std::string(45, 'q') + "\rend");
}

TEST_F(MemoEditing, ALongLineWithoutRoomToBreakKeepsItsTail) {
    settings.memo_capacity = 301;  // 300 characters and the zero: no room for a break
    set_memo({std::string(300, 'q')});
    keys({key::del, key::ctrl_w});
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), std::string(299, 'q'));
}

TEST_F(MemoEditing, ReadOnlyAllowsOnlyPagingAndEsc) {
    settings.memo_read_only = 1;
    set_memo({"fest"});
    type("abc");
    keys({key::del, key::ctrl_y, key::enter, key::ctrl_w, key::pgdn, key::esc});
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), "fest");
}

}  // namespace
}  // namespace zam::testing
