// The two forms: the full-screen editor from READ's Ctrl-Home (header, help
// panel, F1, the screen saved and restored) and the window form's message
// row with and without status_on, and view_only.
#include <string>

#include "runtime/input/get_field.hpp"
#include "runtime/input/read_gets.hpp"
#include "runtime/input/say.hpp"
#include "runtime/memoedit/memoedit_test_env.hpp"
#include "runtime/screen/screen_clear.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::testing {
namespace {

using MemoForms = MemoEditTest;

TEST_F(MemoForms, FullScreenHeaderAndHelpPanelAsLaidOut) {
    set_memo({"Erste Zeile", "Zweite"});
    step([&] {
        EXPECT_EQ(row_from(0, 0), "Edit: note");
        // The frame.
        EXPECT_EQ(cells(1, 0, 1), "\xC9");
        EXPECT_EQ(cells(1, 1, 72), std::string(18, '\xCD') + "\xCB" + std::string(17, '\xCD') + "\xCB" +
                                       std::string(14, '\xCD') + "\xCB" + std::string(20, '\xCD'));
        EXPECT_EQ(cells(1, 73, 1), "\xBB");
        EXPECT_EQ(cells(7, 0, 1), "\xC8");
        EXPECT_EQ(cells(7, 19, 1), "\xCA");
        EXPECT_EQ(cells(7, 37, 1), "\xCA");
        EXPECT_EQ(cells(7, 52, 1), "\xCA");
        EXPECT_EQ(cells(7, 73, 1), "\xBC");
        for (int r = 2; r <= 6; ++r)
            for (int c : {0, 19, 37, 52, 73}) EXPECT_EQ(cells(r, c, 1), "\xBA") << r << "," << c;
        // The texts.
        EXPECT_EQ(cells(2, 2, 16), "Cursor   <-- -->");
        EXPECT_EQ(cells(3, 3, 14), "Zeichen:  \x1B  \x1A");
        EXPECT_EQ(cells(4, 3, 15), "Wort:  Home End");
        EXPECT_EQ(cells(5, 3, 14), "Zeile:   ^\x1B ^\x1A");
        EXPECT_EQ(cells(2, 29, 7), "Auf  Ab");
        EXPECT_EQ(cells(3, 21, 12), "Zeile:   \x18 \x19");
        EXPECT_EQ(cells(4, 21, 15), "Seite:  PgUp/Dn");
        EXPECT_EQ(cells(5, 21, 11), "Suchen: ^KF");
        EXPECT_EQ(cells(6, 21, 11), "Weiter: ^KL");
        EXPECT_EQ(cells(2, 42, 7), "L\x94schen");
        EXPECT_EQ(cells(3, 39, 12), "Zeichen: Del");
        EXPECT_EQ(cells(4, 39, 11), "Wort:    ^T");
        EXPECT_EQ(cells(5, 39, 11), "Zeile:   ^Y");
        EXPECT_EQ(cells(2, 54, 18), "Einf\x81ge-Modus: Ins");
        EXPECT_EQ(cells(3, 54, 16), "Zl. einf\x81gen: ^N");
        EXPECT_EQ(cells(4, 54, 18), "Sich.:^W Abbr.:Esc");
        EXPECT_EQ(cells(5, 54, 17), "Datei lesen:  ^KR");
        EXPECT_EQ(cells(6, 54, 17), "Dat. schreib. ^KW");
        for (int r = 1; r <= 7; ++r)
            for (int c = 0; c < 80; ++c) ASSERT_EQ(cell_attr(r, c), 0x07) << r << "," << c;
        // The text on rows 8-23, the cursor on its first character.
        EXPECT_EQ(row_from(8, 0), "Erste Zeile");
        EXPECT_EQ(row_from(9, 0), "Zweite");
        EXPECT_EQ(cursor(), (std::pair<int, int>{8, 0}));
        keys({key::f1});
    });
    step([&] {
        EXPECT_EQ(settings.memo_help_on, 0);
        EXPECT_EQ(row_from(0, 0), "Edit: note");
        EXPECT_EQ(row_from(1, 0), "Erste Zeile");
        EXPECT_EQ(row_from(7, 0), "");
        EXPECT_EQ(cursor(), (std::pair<int, int>{1, 0}));
        keys({key::down, key::f1});
    });
    step([&] {
        EXPECT_EQ(settings.memo_help_on, 1);
        EXPECT_EQ(row_from(9, 0), "Zweite");
        EXPECT_EQ(cursor(), (std::pair<int, int>{9, 0}));
        keys({key::esc});
    });
    EXPECT_EQ(edit_field(), 0);
}

TEST_F(MemoForms, FullScreenMessagesOnRowZeroAndAQuestionAfterChanges) {
    settings.memo_help_on = 0;
    keys({key::ctrl_k, 'f'});
    step([&] {
        EXPECT_EQ(row_from(0, 0), "Suchen:");
        EXPECT_EQ(cursor(), (std::pair<int, int>{0, 8}));
        type("nichts");
        keys({key::enter});
    });
    step([&] {
        EXPECT_EQ(row_from(0, 0), "*nicht gefunden* (Leertaste)");
        EXPECT_EQ(cell_attr(0, 0), 0x07);
        keys({' '});
    });
    step([&] {
        EXPECT_EQ(row_from(0, 0), "Edit: note");
        type("neu");
        keys({key::esc});
    });
    step([&] {
        EXPECT_EQ(row_from(0, 0), "Edit abbrechen (J/N)?");
        EXPECT_EQ(settings.status_hold, 1);
        keys({'n'});
    });
    step([&] {
        EXPECT_EQ(row_from(0, 0), "Edit: note");  // the header again
        keys({key::ctrl_end});
    });
    EXPECT_EQ(edit_field(), 0);
    EXPECT_EQ(stored_memo(), "neu");
    EXPECT_EQ(settings.status_hold, 0);
}

TEST_F(MemoForms, CtrlHomeInReadEditsTheMemoAndTheScreenComesBack) {
    memoedit_init();
    ASSERT_EQ(memo_get_edit_hook, &memo_edit_field);
    set_memo({"alt"});
    std::string before;
    ASSERT_FALSE(end_.run([&] {
        clear_screen();
        set_cursor_position(3, 5);
        say_at("Bemerkung:");
        set_cursor_position(3, 16);
        get_memo(note);
    }));
    for (int c = 0; c < 80; ++c) before += static_cast<char>(cell_char(3, c));
    keys({key::ctrl_home});
    step([&] {
        EXPECT_EQ(row_from(0, 0), "Edit: note");
        EXPECT_EQ(row_from(8, 0), "alt");
        keys({key::end});
        type(std::string(600, 'x'));  // longer than the old memo: it moves to the end
        keys({key::ctrl_w});
    });
    step([&] {
        // Back in READ: the screen as it was, the cursor on the field.
        EXPECT_EQ(cells(3, 0, 80), before);
        EXPECT_EQ(row_from(0, 0), "");
        EXPECT_EQ(cursor(), (std::pair<int, int>{3, 16}));
        keys({key::esc});  // READ ends without storing the field
    });
    EXPECT_EQ(run([&] { read_gets(); }), 0);
    clear_gets();
    memo_get_edit_hook = nullptr;
    EXPECT_EQ(record_block(), 2u);  // the record knows where the memo went
    // Typing at column 254 breaks the line each time.
    std::string want = "alt" + std::string(251, 'x') + "\r" + std::string(254, 'x') + "\r" + std::string(95, 'x');
    EXPECT_EQ(stored_memo(), want);
}

TEST_F(MemoForms, WindowWithStatusOnUsesItsLastRowForMessages) {
    settings.status_on = 1;
    set_memo({"a", "b", "c", "d"});
    step([&] {
        EXPECT_EQ(row_from(10, 20, 20), "a");
        EXPECT_EQ(row_from(12, 20, 20), "c");
        EXPECT_EQ(row_from(13, 20, 20), "");  // the message row holds no text
        keys({key::down, key::down, key::down});
    });
    step([&] {
        EXPECT_EQ(row_from(10, 20, 20), "b");  // three text rows: scrolled
        EXPECT_EQ(row_from(12, 20, 20), "d");
        keys({key::end, key::esc});
    });
    step([&] {
        EXPECT_EQ(row_from(13, 20, 20), "Edit abbrechen (J/N)");  // cut to the window
        EXPECT_EQ(cursor(), (std::pair<int, int>{13, 39}));
        EXPECT_EQ(cell_attr(13, 20), settings.enhanced_color);
        EXPECT_EQ(cell_char(13, 19), ' ');  // only the window's width
        keys({'j'});
    });
    EXPECT_EQ(edit_window(10, 20, 13, 39), 0);
}

TEST_F(MemoForms, WindowWithStatusOffDropsChangesWithoutAQuestion) {
    settings.status_on = 0;
    set_memo({"a", "b", "c", "d"});
    step([&] {
        EXPECT_EQ(row_from(13, 20, 20), "d");  // all four rows are text
        type("neu");
        keys({key::ctrl_k, 'l'});              // no search text yet
    });
    step([&] {
        // The row below, as wide as the window.
        EXPECT_EQ(row_from(14, 20, 40), "*nicht gefunden* (Le");
        keys({' ', key::esc});
    });
    EXPECT_EQ(edit_window(10, 20, 13, 39), 0);
    EXPECT_EQ(stored_memo(), "a\rb\rc\rd");
}

TEST_F(MemoForms, ViewOnlyShowsTheTextAndReturnsAtOnce) {
    set_memo({"nur", "lesen"});
    EXPECT_EQ(edit_window(6, 2, 18, 73, 1), 0);  // no key is read
    EXPECT_EQ(row_from(6, 2, 72), "nur");
    EXPECT_EQ(row_from(7, 2, 72), "lesen");
    EXPECT_EQ(note.value.buffer, nullptr);  // released
}

}  // namespace
}  // namespace zam::testing
