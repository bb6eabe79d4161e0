// ^K R and ^K W: a file read into the text before the current line (with
// the size and room rules) and the text written to a file.
#include <string>

#include "runtime/memoedit/memoedit_test_env.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::testing {
namespace {

// Window rows 5-15 (message row 15), columns 10-69.
class MemoFiles : public MemoEditTest {
protected:
    int edit() { return edit_window(5, 10, 15, 69); }
    void read_command(const std::string& name) {
        keys({key::ctrl_k, 'r'});
        type(name);
        keys({key::enter});
    }
};

TEST_F(MemoFiles, ReadingIntoAnEmptyMemoInsertsBeforeTheEmptyLastLine) {
    put_file("IN.TXT", "eins\r\nzwei\r\n\x8D" "drei\x1Aweg");
    read_command("in.txt");  // names are matched without regard to case
    step([&] {
        EXPECT_EQ(row_from(5, 10, 60), "eins");
        EXPECT_EQ(row_from(6, 10, 60), "zwei");
        EXPECT_EQ(row_from(7, 10, 60), "");
        EXPECT_EQ(row_from(8, 10, 60), "drei");
        EXPECT_EQ(row_from(9, 10, 60), "");    // the empty line that was there
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 10}));
        keys({key::ctrl_w});
    });
    EXPECT_EQ(edit(), 0);
    // The empty last line's end becomes a blank when saved (the memo
    // module's final-line rule).
    EXPECT_EQ(stored_memo(), "eins\rzwei\r\rdrei ");
}

TEST_F(MemoFiles, ReadingBeforeTheCurrentLineOfAText) {
    set_memo({"oben", "unten"});
    put_file("IN.TXT", "mitte");  // no line end, no 1Ah
    keys({key::down});
    read_command("IN.TXT");
    keys({key::ctrl_w});
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), "oben\rmitte\runten");
}

TEST_F(MemoFiles, MissingFileAndCutNameShowDateiNichtGefunden) {
    put_file("LANGERNAME.TXT", "falsch");
    read_command("FEHLT.TXT");
    step([&] {
        EXPECT_EQ(row_from(15, 10, 60), "Datei nicht gefunden (Leertaste)");
        keys({' '});
        // A name longer than the input field (60 - 14 = 46 places) is refused,
        // never cut into the name of another file.
        read_command("LANGERNAME.TXT" + std::string(40, 'x'));
    });
    step([&] {
        EXPECT_EQ(row_from(15, 10, 60), "Datei nicht gefunden (Leertaste)");
        keys({' ', key::ctrl_k, 'r', 'x', key::esc});  // Esc cancels
    });
    step([&] {
        keys({key::esc, 'j'});  // a read counts as a change
    });
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(record_block(), 0u);
}

TEST_F(MemoFiles, AFileLargerThanTheCapacityInsertsNothing) {
    settings.memo_capacity = 32;
    set_memo({"alt"});
    put_file("GROSS.TXT", std::string(33, 'g'));
    read_command("GROSS.TXT");
    step([&] {
        EXPECT_EQ(row_from(15, 10, 60), "Memo zu gro\xE1, evtl. Datenverlust (Leertaste)");
        keys({' '});
        // 32 bytes fit the transfer but not the room: cut to the room.
        put_file("PASST.TXT", std::string(20, 'p') + "\r\n" + std::string(10, 'q'));
        read_command("PASST.TXT");
    });
    step([&] {
        EXPECT_EQ(row_from(15, 10, 60), "Memo zu gro\xE1, evtl. Datenverlust (Leertaste)");
        keys({' '});
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 60), std::string(20, 'p'));
        EXPECT_EQ(row_from(6, 10, 60), std::string(6, 'q'));
        EXPECT_EQ(row_from(7, 10, 60), "alt");
        keys({key::ctrl_w});
    });
    EXPECT_EQ(edit(), 0);
    // 20 + 1 + 6 + 1 + 3 and the final zero: the whole capacity.
    EXPECT_EQ(stored_memo(), std::string(20, 'p') + "\r" + std::string(6, 'q') + "\ralt");
}

TEST_F(MemoFiles, LongLinesOfAFileAreBrokenAfter255Characters) {
    put_file("LANG.TXT", std::string(600, 'w'));
    read_command("LANG.TXT");
    keys({key::ctrl_w});
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), std::string(255, 'w') + "\r" + std::string(255, 'w') + "\r" + std::string(90, 'w') + " ");
}

TEST_F(MemoFiles, WritingTwoLinesGivesCrLfAfterEachAndOne1Ah) {
    type("a");
    keys({key::enter});
    type("b");
    keys({key::ctrl_k, 'w'});
    step([&] {
        EXPECT_EQ(row_from(15, 10, 60), "Ausgabedatei:");
        type("OUT.TXT");
        keys({key::enter});
    });
    step([&] {
        EXPECT_EQ(file_bytes("OUT.TXT"), "a\r\nb\r\n\x1A");
        put_file("OUT.TXT", "old contents that are longer");
        keys({key::ctrl_k, key::ctrl_w});  // again: the file is emptied, no question
        type("OUT.TXT");
        keys({key::enter});
    });
    step([&] {
        EXPECT_EQ(file_bytes("OUT.TXT"), "a\r\nb\r\n\x1A");
        // A name that cannot be created: nothing written, no message.
        keys({key::ctrl_k, 'w'});
        type("NODIR/X.TXT");
        keys({key::enter});
    });
    step([&] {
        EXPECT_EQ(row_from(15, 10, 60), "Ausgabedatei: NODIR/X.TXT");
        keys({key::ctrl_w});
    });
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), "a\rb");
}

}  // namespace
}  // namespace zam::testing
