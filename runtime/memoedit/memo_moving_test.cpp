// Moving through the text: lines up and down with scrolling, paging,
// horizontal scrolling on long lines, find and find next, and the abort
// rules of Esc.
#include <string>
#include <vector>

#include "runtime/memoedit/memoedit_test_env.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::testing {
namespace {

// Window rows 5-9 (text rows 5-8, message row 9), columns 10-49.
class MemoMoving : public MemoEditTest {
protected:
    int edit() { return edit_window(5, 10, 9, 49); }
    std::vector<std::string> numbered(int n) {
        std::vector<std::string> v;
        for (int i = 1; i <= n; ++i) v.push_back("Zeile " + std::to_string(i));
        return v;
    }
};

TEST_F(MemoMoving, LineDownAndUpScrollTheTextArea) {
    set_memo(numbered(10));
    keys({key::down, key::down, key::down, key::down, key::ctrl_x});  // past the last row
    step([&] {
        EXPECT_EQ(row_from(5, 10, 40), "Zeile 3");
        EXPECT_EQ(row_from(8, 10, 40), "Zeile 6");
        EXPECT_EQ(cursor(), (std::pair<int, int>{8, 10}));
        keys({key::up, key::up, key::up, key::ctrl_e});  // back over the top row
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 40), "Zeile 2");
        EXPECT_EQ(row_from(8, 10, 40), "Zeile 5");
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 10}));
        keys({key::up, key::up});  // the first line stays the first
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 40), "Zeile 1");
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 10}));
        keys({key::esc});
    });
    EXPECT_EQ(edit(), 0);
}

TEST_F(MemoMoving, SplitOnTheLastRowAndDeleteLineScrollTheTextArea) {
    set_memo(numbered(10));
    keys({key::down, key::down, key::down, key::end, key::left, key::enter});  // "Zeile " | "4"
    step([&] {
        EXPECT_EQ(row_from(5, 10, 40), "Zeile 2");
        EXPECT_EQ(row_from(7, 10, 40), "Zeile");
        EXPECT_EQ(row_from(8, 10, 40), "4");
        EXPECT_EQ(cursor(), (std::pair<int, int>{8, 10}));
        keys({key::up, key::up, key::enter});  // on row 1 ("Zeile 3" at column 0): rows below move down
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 40), "Zeile 2");
        EXPECT_EQ(row_from(6, 10, 40), "");
        EXPECT_EQ(row_from(7, 10, 40), "Zeile 3");
        EXPECT_EQ(row_from(8, 10, 40), "Zeile");
        EXPECT_EQ(cursor(), (std::pair<int, int>{7, 10}));
        keys({key::ctrl_y, key::ctrl_y});  // "Zeile 3" and "Zeile" go; "5" and "Zeile 5" come into view
    });
    step([&] {
        EXPECT_EQ(row_from(6, 10, 40), "");
        EXPECT_EQ(row_from(7, 10, 40), "4");
        EXPECT_EQ(row_from(8, 10, 40), "Zeile 5");
        keys({key::esc, 'j'});
    });
    EXPECT_EQ(edit(), 0);
}

TEST_F(MemoMoving, PagingMovesByTextRowsLessTwoAndKeepsRowAndColumn) {
    // Rows 5-14 of a window with message row 15: last_row 9, pages of 7.
    set_memo(numbered(20));
    keys({key::down, key::right, key::right, key::pgdn});
    step([&] {
        EXPECT_EQ(row_from(5, 10, 40), "Zeile 8");   // line 9 is current, on row 1
        EXPECT_EQ(cursor(), (std::pair<int, int>{6, 12}));
        keys({key::pgdn, key::ctrl_c});              // stops at the last line
    });
    step([&] {
        EXPECT_EQ(row_from(6, 10, 40), "Zeile 20");
        EXPECT_EQ(cursor(), (std::pair<int, int>{6, 12}));
        keys({key::pgup, key::ctrl_r, key::pgup});   // stops at the first line
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 40), "Zeile 1");
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 12}));
        keys({key::esc});
    });
    EXPECT_EQ(edit_window(5, 10, 15, 49), 0);
}

TEST_F(MemoMoving, HorizontalScrollingInStepsOfEightOnLongLines) {
    std::string longline;
    for (int i = 0; i < 100; ++i) longline += static_cast<char>('A' + i % 26);
    set_memo({longline, "kurz"});
    // Text columns 10-49: area width 39.  Right scrolls when the cursor
    // reaches the last column.
    for (int i = 0; i < 39; ++i) keys({key::right});
    step([&] {
        EXPECT_EQ(row_from(5, 10, 40), longline.substr(8, 40));
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 10 + 39 - 8}));
        keys({key::end});  // 100 - 39 = 61, up to 64
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 40), longline.substr(64, 36));
        EXPECT_EQ(row_from(6, 10, 40), "");  // "kurz" lies left of the offset
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 10 + 100 - 64}));
        keys({key::down, key::end});  // the end of a short line: back to offset 0
    });
    step([&] {
        EXPECT_EQ(row_from(6, 10, 40), "kurz");
        EXPECT_EQ(cursor(), (std::pair<int, int>{6, 14}));
        keys({key::up});
        for (int i = 0; i < 60; ++i) keys({key::right});  // column 64
        keys({key::home});
    });
    step([&] {
        EXPECT_EQ(row_from(5, 10, 40), longline.substr(0, 40));
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 10}));
        for (int i = 0; i < 45; ++i) keys({key::right});
        keys({key::left, key::left, key::left, key::left, key::left, key::left, key::left, key::left, key::left, key::left});
    });
    step([&] {
        // Column 35: 45 scrolled to offset 8; going left below 8 steps back one key later.
        EXPECT_EQ(cursor().first, 5);
        EXPECT_GE(cursor().second, 10);
        EXPECT_LE(cursor().second, 49);
        keys({key::esc, 'j'});  // End loaded a line: asked
    });
    EXPECT_EQ(edit(), 0);
}

TEST_F(MemoMoving, BackspaceJoinFarRightShowsTheJointAtOnce) {
    set_memo({"eins", std::string(199, '-') + "|", "rest"});
    keys({key::down, key::down, key::backspace});
    step([&] {
        // Column 200 in 40 columns: offset 168, the cursor on screen column 42.
        EXPECT_EQ(cursor(), (std::pair<int, int>{6, 42}));
        EXPECT_EQ(row_from(6, 10, 40), std::string(31, '-') + "|rest");
        keys({key::esc, 'j'});
    });
    EXPECT_EQ(edit(), 0);
}

TEST_F(MemoMoving, CharacterLeftAtColumnZeroGoesToTheEndOfTheLineAbove) {
    set_memo({"oben", "unten"});
    keys({key::down, key::left});
    step([&] {
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 14}));
        keys({key::home, key::left});  // on the first line: its end
    });
    step([&] {
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 14}));
        keys({key::esc, 'n', key::esc, 'j'});  // End loaded the line: asked
    });
    EXPECT_EQ(edit(), 0);
}

TEST_F(MemoMoving, FindIsCaseInsensitiveWithUmlautsAndFindNextContinues) {
    set_memo({"K\x84se und Brot", "Der K\x8ESE ist alt", "noch k\x84se"});
    keys({key::ctrl_k, 'f'});
    step([&] {
        EXPECT_EQ(row_from(9, 10, 40), "Suchen:");
        EXPECT_EQ(cursor(), (std::pair<int, int>{9, 18}));
        type("k\x84se");
        keys({key::enter});
    });
    step([&] {
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 11}));  // just after the match's first character
        keys({key::ctrl_k, 'L'});
    });
    step([&] {
        // The match's line becomes current on the cursor's row.
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 15}));
        EXPECT_EQ(row_from(5, 10, 40), "Der K\x8ESE ist alt");
        EXPECT_EQ(row_from(6, 10, 40), "noch k\x84se");
        keys({key::down, key::ctrl_k, key::ctrl_l});  // ^L masked is L too; from the cursor
    });
    step([&] {
        EXPECT_EQ(cursor(), (std::pair<int, int>{6, 16}));
        keys({key::ctrl_k, 'l'});
    });
    step([&] {
        EXPECT_EQ(row_from(9, 10, 40), "*nicht gefunden* (Leertaste)");
        keys({' '});
    });
    step([&] {
        EXPECT_EQ(cursor(), (std::pair<int, int>{6, 16}));  // stays where it was
        EXPECT_STREQ(memo_search_text(), "k\x84se");
        keys({key::esc});  // only moved: no question
    });
    EXPECT_EQ(edit(), 0);
}

TEST_F(MemoMoving, FindShowsAMatchBeyondTheWindowWithTheOffset) {
    set_memo({std::string(90, '.') + "Ziel"});
    keys({key::ctrl_k, 'f'});
    type("ziel");
    keys({key::enter});
    step([&] {
        // Column 91 in 40 columns: offset 56.
        EXPECT_EQ(cursor(), (std::pair<int, int>{5, 10 + 91 - 56}));
        EXPECT_EQ(row_from(5, 10, 40), std::string(34, '.') + "Ziel");
        keys({key::ctrl_k, 'f', key::enter});  // an empty search text matches nothing
    });
    step([&] {
        EXPECT_EQ(row_from(9, 10, 40), "*nicht gefunden* (Leertaste)");
        keys({' ', key::esc});
    });
    EXPECT_EQ(edit(), 0);
}

TEST_F(MemoMoving, EscAfterMovesOnlyLeavesWithoutAQuestion) {
    set_memo({"eins", "zwei"});
    keys({key::down, key::right, key::pgdn, key::home, key::esc});
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), "eins\rzwei");
}

TEST_F(MemoMoving, EscAfterEndAsksAndOnlyJDropsTheChanges) {
    set_memo({"eins", "zwei"});
    keys({key::end, key::esc});
    step([&] {
        EXPECT_EQ(row_from(9, 10, 40), "Edit abbrechen (J/N)?");
        EXPECT_EQ(cursor(), (std::pair<int, int>{9, 32}));
        keys({0x8024});  // Alt-J is not J: editing goes on
    });
    step([&] {
        type("X");
        keys({key::esc, 'J'});
    });
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(stored_memo(), "eins\rzwei");
}

}  // namespace
}  // namespace zam::testing
