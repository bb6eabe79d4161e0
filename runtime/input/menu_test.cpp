// Light-bar menus end to end: PROMPT items and MENU TO with scripted keys.
#include <string>
#include <vector>

#include "runtime/input/input_test_env.hpp"
#include "runtime/input/menu.hpp"
#include "runtime/input/prompt_list.hpp"
#include "runtime/values/cp437.hpp"

namespace zam {
namespace {

class MenuTest : public InputTest {
protected:
    int16_t choice = 1;

    void vertical() {
        const char* items[] = {"Eins ", "Zwei ", "Drei ", "Vier ", "Fuenf", "Sechs"};
        for (int i = 0; i < 6; ++i) {
            set_cursor_position(static_cast<uint16_t>(5 + i), 10);
            prompt_add(items[i]);
        }
    }
    void horizontal() {
        const char* items[] = {"Anfg.", "Zurück"_cp437, "Weiter", "Ende"};
        for (int i = 0; i < 4; ++i) {
            set_cursor_position(2, static_cast<uint16_t>(i * 10));
            prompt_add(items[i]);
        }
    }
    // MENU TO under the captured process end.
    void menu(std::vector<uint16_t> k) {
        for (uint16_t c : k) headless_push_key(c);
        bool ended = end_.run([&] { menu_to(choice); });
        EXPECT_FALSE(ended) << "error " << end_.error();
    }
};

TEST_F(MenuTest, VerticalMenuWrapsAndArrowsExchange) {
    struct Case {
        std::vector<uint16_t> keys;
        int16_t choice;
    } cases[] = {
        {{key::enter}, 1},
        {{key::down, key::down, key::enter}, 3},
        {{key::down, key::down, key::down, key::down, key::down, key::down, key::enter}, 1},
        {{key::right, key::right, key::enter}, 3},
        {{key::left, key::enter}, 6},
        {{key::up, key::enter}, 6},
        {{key::down, key::up, key::enter}, 1},
        {{key::end, key::enter}, 6},
        {{key::down, key::down, key::home, key::enter}, 1},
        {{key::pgdn, key::pgup, key::f1, 'x', key::alt_x, key::enter}, 1},
    };
    for (const Case& c : cases) {
        choice = 1;
        vertical();
        menu(c.keys);
        EXPECT_EQ(choice, c.choice) << "first key " << std::hex << c.keys[0];
        EXPECT_EQ(last_key_code(), key::enter);
        EXPECT_FALSE(prompt_list_exists());  // released at the end
    }
}

TEST_F(MenuTest, HighlightIsShownInEnhancedColour) {
    vertical();
    EXPECT_TRUE(attrs_are(5, 10, 5, 0x07));
    choice = 2;
    keys({key::down});
    step([&] {
        EXPECT_TRUE(attrs_are(7, 10, 5, 0x70));
        EXPECT_TRUE(attrs_are(6, 10, 5, 0x07));
        EXPECT_EQ(cells(7, 10, 5), "Drei ");
        keys({key::enter});
    });
    menu({});
    EXPECT_EQ(choice, 3);
    EXPECT_TRUE(attrs_are(7, 10, 5, 0x70));  // the chosen item stays highlighted
}

TEST_F(MenuTest, HorizontalMenu) {
    struct Case {
        std::vector<uint16_t> keys;
        int16_t choice;
    } cases[] = {
        {{key::right, key::right, key::enter}, 3},
        {{key::down, key::enter}, 2},
        {{key::left, key::enter}, 4},
        {{key::up, key::enter}, 4},
        {{key::end, key::enter}, 4},
        {{key::end, key::home, key::enter}, 1},
    };
    for (const Case& c : cases) {
        choice = 1;
        horizontal();
        menu(c.keys);
        EXPECT_EQ(choice, c.choice) << "first key " << std::hex << c.keys[0];
    }
}

TEST_F(MenuTest, MixedLayoutMovesInListOrder) {
    // Two columns of two: Down and Right both go on in list order.
    set_cursor_position(5, 10);
    prompt_add("A");
    set_cursor_position(6, 10);
    prompt_add("B");
    set_cursor_position(5, 30);
    prompt_add("C");
    set_cursor_position(6, 30);
    prompt_add("D");
    menu({key::down, key::down, key::right, key::enter});
    EXPECT_EQ(choice, 4);
}

TEST_F(MenuTest, StartItemFromTheVariable) {
    choice = 3;
    vertical();
    menu({key::enter});
    EXPECT_EQ(choice, 3);
    choice = 42;
    vertical();
    menu({key::enter});
    EXPECT_EQ(choice, 1);
}

TEST_F(MenuTest, EscLeavesZero) {
    choice = 2;
    vertical();
    menu({key::down, key::esc});
    EXPECT_EQ(choice, 0);
    EXPECT_EQ(last_key_code(), key::esc);
}

TEST_F(MenuTest, FirstLetterChoosesAtOnce) {
    auto build = [] {
        set_cursor_position(5, 0);
        prompt_add("  Drucken");
        set_cursor_position(6, 0);
        prompt_add("Datei");
        set_cursor_position(7, 0);
        prompt_add("\x8E" "ndern");  // Ändern
        set_cursor_position(8, 0);
        prompt_add("Ende");
    };
    choice = 4;
    build();
    menu({'d'});
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(last_key_code(), 'd');
    EXPECT_TRUE(attrs_are(5, 0, 9, 0x70));
    EXPECT_TRUE(attrs_are(8, 0, 4, 0x07));  // the item highlighted before is plain again

    choice = 1;
    build();
    menu({0x84});  // ä
    EXPECT_EQ(choice, 3);
    EXPECT_EQ(last_key_code(), 0x84);

    choice = 1;
    build();
    menu({'E'});
    EXPECT_EQ(choice, 4);
}

TEST_F(MenuTest, MessagesOnTheMessageRow) {
    set_message_row(24);
    for (uint16_t c = 0; c < 80; ++c) set_cell(24, c, 'X', 0x07);
    set_cursor_position(5, 0);
    prompt_add("Ende", " Programm beenden");
    set_cursor_position(6, 0);
    prompt_add("Weiter");
    choice = 1;
    keys({key::down});
    step([&] {
        // The second item has no message: the first one's stays.
        EXPECT_EQ(screen_row_text(24), " Programm beenden");
        keys({key::enter});
    });
    menu({});
    EXPECT_EQ(choice, 2);
    EXPECT_EQ(settings.message_row, 24);
}

TEST_F(MenuTest, AutomaticAndExplicitValues) {
    for (uint16_t v : {0xFFFF, 0xFFFF, 0xFFFF}) prompt_add("x", nullptr, v);
    PromptItem it;
    for (uint16_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(prompt_at(n, it));
        EXPECT_EQ(it.value, n);
    }
    prompt_release();
    for (uint16_t v : {1, 2, 3, 4, 99}) prompt_add("Test", nullptr, v);
    EXPECT_EQ(first_prompt_value(), 1);
    EXPECT_EQ(last_prompt_value(), 99);
    EXPECT_EQ(prompt_count(), 5);
    choice = 99;
    menu({key::enter});
    EXPECT_EQ(choice, 99);
}

TEST_F(MenuTest, ErrorsOfTheList) {
    vertical();
    menu({key::enter});
    // A second MENU TO without new PROMPTs.
    EXPECT_EQ(error_of([&] { menu_to(choice); }), 310);
    EXPECT_EQ(error_of([&] { first_prompt_value(); }), 310);

    // 30-byte items: 33 fit, the 34th is refused.
    std::string twenty(20, 'p');
    EXPECT_EQ(error_of([&] {
                  for (int i = 0; i < 33; ++i) prompt_add(twenty.c_str());
              }),
              0);
    EXPECT_EQ(error_of([&] { prompt_add(twenty.c_str()); }), 271);
    prompt_release();

    // A store too small for even one item leaves a list without items.
    settings.prompt_store_size = 100;
    EXPECT_EQ(error_of([&] { prompt_add("x"); }), 271);
    EXPECT_TRUE(prompt_list_exists());
    EXPECT_EQ(error_of([&] { menu_to(choice); }), 272);
}

std::vector<uint16_t> highlighted;
void note_highlight(uint16_t value) { highlighted.push_back(value); }

TEST_F(MenuTest, HighlightRoutineAndKeepFlag) {
    vertical();
    highlighted.clear();
    keys({key::down, key::down, key::enter});
    EXPECT_EQ(error_of([&] { menu_to(1, note_highlight, 1, choice); }), 0);
    EXPECT_EQ(highlighted, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_TRUE(prompt_list_exists());  // kept
    keys({key::enter});
    EXPECT_EQ(error_of([&] { menu_to(choice); }), 0);
    EXPECT_EQ(choice, 3);
}

TEST_F(MenuTest, SingleItemAndItemsOnOnePlace) {
    set_cursor_position(3, 3);
    prompt_add("Nur");
    menu({key::down, key::right, key::up, key::enter});
    EXPECT_EQ(choice, 1);

    // Two items in the same place: an arrow cannot go anywhere and is
    // dropped instead of being handed back and forth for ever.
    set_cursor_position(3, 3);
    prompt_add("A");
    set_cursor_position(3, 3);
    prompt_add("B");
    choice = 1;
    menu({key::down, key::enter});
    EXPECT_EQ(choice, 1);
}

TEST_F(MenuTest, PromptShowAndLetterLookup) {
    horizontal();
    prompt_show(3, 1);
    EXPECT_TRUE(attrs_are(2, 20, 6, 0x70));
    prompt_show(3, 0);
    EXPECT_TRUE(attrs_are(2, 20, 6, 0x07));
    prompt_show(77, 1);  // no such item: nothing
    EXPECT_EQ(prompt_by_letter('q', 1), 0xFFFF);
    EXPECT_EQ(prompt_by_letter('w', 1), 3);
    EXPECT_EQ(prompt_by_letter(0x81, 1), 0xFFFF);
    EXPECT_EQ(prompt_by_letter('z', 1), 2);
}

}  // namespace
}  // namespace zam
