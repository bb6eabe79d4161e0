// GET and READ end to end: a small form driven by scripted keys through the
// headless display.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/input/input_test_env.hpp"
#include "runtime/input/say.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/values/date_value.hpp"
#include "runtime/values/decimal_comma.hpp"

namespace zam {
namespace {

class ReadTest : public InputTest {
protected:
    char a[6] = "aaaaa";
    char b[6] = "bbbbb";

    void two_fields() {
        std::strcpy(a, "aaaaa");
        std::strcpy(b, "bbbbb");
        clear_gets();
        set_cursor_position(2, 10);
        get_char(a);
        set_cursor_position(3, 10);
        get_char(b);
    }
    // READ on a single field holding `value` (width of the value).
    std::string edit_one(const char* value, std::initializer_list<uint16_t> k,
                         const GetOptions& o = {}) {
        char v[64];
        std::strcpy(v, value);
        clear_gets();
        set_cursor_position(5, 5);
        get_char(v, o);
        keys(k);
        run_read();
        return v;
    }
};

TEST_F(ReadTest, TwentyFiveCharactersFillTheFieldAndMoveOn) {
    char name[26], city[6] = "     ";
    std::memset(name, ' ', 25);
    name[25] = '\0';
    set_cursor_position(5, 10);
    get_char(name);
    set_cursor_position(6, 10);
    get_char(city);
    EXPECT_TRUE(attrs_are(5, 10, 25, 0x70));
    EXPECT_EQ(cell_attr(5, 35), 0x07);
    for (int i = 0; i < 25; ++i) headless_push_key('a');
    keys({'b', key::ctrl_w});
    EXPECT_EQ(run_read(), 0);
    EXPECT_EQ(std::string(name), std::string(25, 'a'));
    EXPECT_STREQ(city, "b    ");
}

TEST_F(ReadTest, FilledLastFieldEndsReadUnlessConfirm) {
    char name[4] = "   ";
    set_cursor_position(5, 10);
    get_char(name);
    keys({'x', 'y', 'z'});
    EXPECT_EQ(run_read(), 0);
    EXPECT_STREQ(name, "xyz");
    EXPECT_EQ(last_key_code(), 'z');

    settings.confirm_on = 1;
    settings.bell_on = 1;
    std::strcpy(name, "   ");
    set_cursor_position(5, 10);
    get_char(name);
    keys({'x', 'y', 'z', 'q', key::enter});  // the full field keeps the cursor on its end
    EXPECT_EQ(run_read(), 0);
    EXPECT_STREQ(name, "xyq");
    EXPECT_EQ(screen_.display.bells, 2);
}

TEST_F(ReadTest, ExitKeysResultsAndLastKey) {
    struct Case {
        std::vector<uint16_t> keys;
        uint16_t result;
        uint16_t last_key;
        const char* a;
        const char* b;
    } cases[] = {
        {{'x', key::esc}, 0, key::esc, "aaaaa", "bbbbb"},
        {{'x', key::up}, 1, key::up, "xaaaa", "bbbbb"},
        {{'x', key::pgup}, 1, key::pgup, "xaaaa", "bbbbb"},
        {{key::down, 'y', key::pgdn}, 0, key::pgdn, "aaaaa", "ybbbb"},
        {{key::down, key::down}, 0, key::down, "aaaaa", "bbbbb"},
        {{'x', key::ctrl_w}, 0, key::ctrl_w, "xaaaa", "bbbbb"},
        {{'x', key::ctrl_end}, 0, key::ctrl_end, "xaaaa", "bbbbb"},
        {{key::enter, 'y', key::enter}, 0, key::enter, "aaaaa", "ybbbb"},
        {{key::ctrl_s}, 1, key::ctrl_s, "aaaaa", "bbbbb"},
        {{key::left}, 1, key::left, "aaaaa", "bbbbb"},
        {{key::ctrl_a}, 1, key::ctrl_a, "aaaaa", "bbbbb"},
        // Up enters the previous field where its cursor was.
        {{key::down, 'y', key::up, 'x', key::ctrl_w}, 0, key::ctrl_w, "xaaaa", "ybbbb"},
        // Left at the start of a field enters the previous one at its end.
        {{key::down, key::left, 'Z', key::ctrl_w}, 0, key::ctrl_w, "aaaaZ", "bbbbb"},
        // Ctrl-Left at the start: End and one word left.
        {{key::down, key::ctrl_a, 'Q', key::ctrl_w}, 0, key::ctrl_w, "Qaaaa", "bbbbb"},
        // Right / Ctrl-Right at the end go on to the next field.
        {{key::right, key::right, key::right, key::right, key::right, 'y', key::ctrl_w}, 0,
         key::ctrl_w, "aaaaa", "ybbbb"},
        {{key::ctrl_f, key::ctrl_f, 'y', key::ctrl_w}, 0, key::ctrl_w, "aaaaa", "ybbbb"},
        {{key::ctrl_d, key::ctrl_d, key::ctrl_d, key::ctrl_d, key::ctrl_d, 'y', key::ctrl_w}, 0,
         key::ctrl_w, "aaaaa", "ybbbb"},
        {{key::down, key::esc}, 0, key::esc, "aaaaa", "bbbbb"},
    };
    for (const Case& c : cases) {
        two_fields();
        for (uint16_t k : c.keys) headless_push_key(k);
        EXPECT_EQ(run_read(), c.result) << "last key " << c.last_key;
        EXPECT_EQ(last_key_code(), c.last_key);
        EXPECT_STREQ(a, c.a) << "last key " << c.last_key;
        EXPECT_STREQ(b, c.b) << "last key " << c.last_key;
        EXPECT_EQ(get_count(), 0);  // READ without save clears the list
    }
}

TEST_F(ReadTest, EditingKeys) {
    struct Case {
        std::vector<uint16_t> keys;
        const char* result;
    } cases[] = {
        {{key::end, 'X'}, "Hallo WeltX "},
        {{key::backspace}, "Hallo Welt  "},
        {{key::right, key::right, key::backspace}, "Hllo Welt   "},
        {{key::del}, "allo Welt   "},
        {{key::ctrl_g}, "allo Welt   "},
        {{key::ctrl_f, key::ctrl_y}, "Hallo       "},
        {{key::ctrl_t}, " Welt       "},
        {{key::right, key::right, key::right, key::right, key::right, key::ctrl_t}, "HalloWelt   "},
        {{key::ctrl_f, 'X'}, "Hallo Xelt  "},
        {{key::ctrl_right, 'X'}, "Hallo Xelt  "},
        {{key::end, key::ctrl_a, 'X'}, "Hallo Xelt  "},
        {{key::end, key::ctrl_left, key::ctrl_left, 'X'}, "Xallo Welt  "},
        {{key::end, key::home, 'X'}, "Xallo Welt  "},
        {{key::ctrl_d, key::ctrl_d, key::ctrl_s, 'X'}, "HXllo Welt  "},
        {{key::f1, key::alt_x, key::ctrl_b, 'X'}, "Xallo Welt  "},  // ignored keys
        // Ins toggles the BIOS insert state; typing then inserts.
        {{key::ins, 'X'}, "XHallo Welt "},
    };
    for (const Case& c : cases) {
        bios_keyboard_flags = 0;
        std::vector<uint16_t> k = c.keys;
        char v[16] = "Hallo Welt  ";
        clear_gets();
        set_cursor_position(5, 5);
        get_char(v);
        for (uint16_t key_code : k) headless_push_key(key_code);
        headless_push_key(key::enter);
        run_read();
        EXPECT_STREQ(v, c.result) << "first key " << std::hex << c.keys[0];
    }
}

TEST_F(ReadTest, InsertModeAndRejectedKeys) {
    settings.bell_on = 1;
    bios_keyboard_flags = 0x80;
    EXPECT_EQ(edit_one("ABCDE", {key::right, 'x', key::enter}), "AxBCD");
    EXPECT_EQ(edit_one("ABCDE", {key::right, '1', key::enter}, {.picture = "@A"}), "ABCDE");
    EXPECT_EQ(screen_.display.bells, 1);
}

TEST_F(ReadTest, TemplatesAndFunctions) {
    EXPECT_EQ(edit_one("   ", {0x84, 'b', 'c'}, {.picture = "!!!"}), "\x8E"
                                                                      "BC");
    EXPECT_EQ(edit_one("   ", {'a', '1', 'b', '2', '3'}, {.picture = "999"}), "123");
    EXPECT_EQ(edit_one("   ", {'-', ' ', '5'}, {.picture = "###"}), "- 5");
    EXPECT_EQ(edit_one("   ", {'x', 'j'}, {.picture = "Y"}), "J");
    EXPECT_EQ(edit_one("   ", {'x', 't'}, {.picture = "L"}), "t");
    EXPECT_EQ(edit_one("   ", {'1', 0x94, key::enter}, {.picture = "@A"}), "\x94  ");
    EXPECT_EQ(edit_one("   ", {'a', 0x81, key::enter}, {.functions = "!"}), "A\x9A ");
    EXPECT_EQ(edit_one("Hallo", {'x', key::enter}, {.picture = "@K"}), "x    ");
    EXPECT_EQ(edit_one("Hallo", {'x', key::enter}), "xallo");
    // Tab is never typed into a character field.
    EXPECT_EQ(edit_one("ab", {key::tab, key::enter}), "ab");
}

TEST_F(ReadTest, RawTemplateShowsLiteralsAndStoresDigits) {
    char phone[16] = "123456";
    set_cursor_position(4, 2);
    get_char(phone, {.picture = "@R (999) 999"});
    EXPECT_EQ(cells(4, 2, 9), "(123) 456");
    keys({'9', '8', '7', '6', '5', '4'});
    EXPECT_EQ(run_read(), 0);
    EXPECT_STREQ(phone, "987654");
    EXPECT_EQ(cells(4, 2, 9), "(987) 654");

    char plain[16] = "123456789";
    set_cursor_position(4, 2);
    get_char(plain, {.picture = "(999) 999"});
    EXPECT_EQ(cells(4, 2, 9), "(234) 789");
    keys({key::enter});
    run_read();
    EXPECT_STREQ(plain, "(234) 789");
}

TEST_F(ReadTest, UpperFunctionShowsCapitalsStoresWhatWasTyped) {
    char v[4] = "abc";
    set_cursor_position(1, 1);
    get_char(v, {.picture = "@!"});
    EXPECT_EQ(cells(1, 1, 3), "ABC");
    keys({key::right, 'x', key::enter});
    run_read();
    EXPECT_STREQ(v, "aXc");
}

TEST_F(ReadTest, NarrowVariableIsNeverOverrun) {
    struct {
        char v[3] = "ab";
        char guard[4] = "###";
    } s;
    set_cursor_position(1, 1);
    get_char(s.v, {.picture = "XXXXXX"});
    keys({'1', '2', '3', '4', '5', '6'});
    run_read();
    EXPECT_STREQ(s.v, "12");
    EXPECT_STREQ(s.guard, "###");
}

TEST_F(ReadTest, AttributesAndDelimiters) {
    char v[4] = "abc";
    settings.enhanced_color = 0x1E;
    set_cursor_position(1, 0);
    get_char(v);
    EXPECT_TRUE(attrs_are(1, 0, 3, 0x1E));
    settings.intensity_on = 0;
    set_cursor_position(2, 0);
    get_char(v);
    EXPECT_TRUE(attrs_are(2, 0, 3, 0x07));
    settings.intensity_on = 1;

    settings.delimiters_on = 1;
    set_delimiters("[]");
    set_cursor_position(4, 10);
    get_char(v);
    EXPECT_EQ(cells(4, 10, 5), "[abc]");
    EXPECT_EQ(cell_attr(4, 10), 0x07);
    EXPECT_TRUE(attrs_are(4, 11, 3, 0x1E));
    EXPECT_EQ(cell_attr(4, 14), 0x07);
    EXPECT_EQ(col(), 15);
    set_delimiters("|");
    set_cursor_position(5, 10);
    get_char(v);
    EXPECT_EQ(cells(5, 10, 5), "|abc|");
    set_delimiters(nullptr);
    clear_gets();
    set_cursor_position(6, 10);
    get_char(v);
    EXPECT_EQ(cells(6, 10, 5), ":abc:");
    // The cursor edits inside the delimiters.
    keys({key::ctrl_w});
    run_read();
    EXPECT_EQ(bios_cursor_position().col, 11);
}

struct ValidFrame {
    char* variable;
    int calls = 0;
};

uint16_t valid_good(void* frame) {
    auto* f = static_cast<ValidFrame*>(frame);
    ++f->calls;
    return std::strcmp(f->variable, "good ") == 0 ? 1 : 0;
}

TEST_F(ReadTest, RefusingValidKeepsUserInFieldWithOldValue) {
    char v[6] = "old  ";
    char next[3] = "  ";
    ValidFrame frame{v};
    set_cursor_position(7, 20);
    get_char(v, {.valid = valid_good, .frame = &frame});
    set_cursor_position(8, 20);
    get_char(next);
    keys({'b', 'a', 'd', key::enter});
    step([&] {
        EXPECT_STREQ(v, "old  ");
        EXPECT_EQ(cells(7, 20, 5), "bad  ");  // the typed text stays to be corrected
        EXPECT_EQ(bios_cursor_position().row, 7);
        EXPECT_EQ(bios_cursor_position().col, 20);
        EXPECT_EQ(current_get_number(), 1);
        keys({'g', 'o', 'o', 'd', key::enter, 'z', key::ctrl_w});
    });
    EXPECT_EQ(run_read(), 0);
    EXPECT_STREQ(v, "good ");
    EXPECT_STREQ(next, "z ");
    EXPECT_EQ(frame.calls, 2);
}

uint16_t no_x(void*, uint16_t key) { return key == 'x' ? 0 : 1; }

TEST_F(ReadTest, KeyProcedureDiscardsKeys) {
    EXPECT_EQ(edit_one("    ", {'a', 'x', 'b', key::enter}, {.key_proc = no_x}), "ab  ");
}

uint16_t clear_list_valid(void*) {
    clear_gets();
    return 1;
}

TEST_F(ReadTest, ProcedureThatClearsTheListEndsRead) {
    char v[3] = "ab";
    set_cursor_position(1, 1);
    get_char(v, {.valid = clear_list_valid});
    set_cursor_position(2, 1);
    get_char(v);
    keys({key::enter});
    EXPECT_EQ(run_read(), 0);
    EXPECT_EQ(get_count(), 0);
}

TEST_F(ReadTest, WindowScrollsAndFieldsWrapAtTheRowEnd) {
    char v[11] = "ABCDEFGHIJ";
    set_cursor_position(8, 10);
    get_char(v, {.picture = "@S5"});
    EXPECT_EQ(cells(8, 10, 6), "ABCDE ");
    keys({key::end});
    step([&] {
        EXPECT_EQ(cells(8, 10, 5), "FGHIJ");
        EXPECT_EQ(bios_cursor_position().col, 14);
        keys({key::home});
    });
    step([&] {
        EXPECT_EQ(cells(8, 10, 5), "ABCDE");
        keys({key::right, key::right, key::right, key::right, key::right});
    });
    step([&] {
        EXPECT_EQ(cells(8, 10, 5), "BCDEF");
        keys({key::ctrl_w});
    });
    run_read();

    char w[9] = "ABCDEFGH";
    set_cursor_position(3, 76);
    get_char(w);
    EXPECT_EQ(cells(3, 76, 4), "ABCD");
    EXPECT_EQ(cells(4, 76, 4), "EFGH");
    EXPECT_EQ(cell_char(4, 75), ' ');
}

TEST_F(ReadTest, CursorBelowTheScreenIsHidden) {
    char v[21] = "abcdefghijklmnopqrst";
    set_cursor_position(24, 70);
    get_char(v);
    EXPECT_EQ(cells(24, 70, 10), "abcdefghij");
    keys({key::end});
    step([&] {
        EXPECT_TRUE(cursor_shape_hidden(bios_cursor_shape()));
        keys({key::home});
    });
    step([&] {
        EXPECT_FALSE(cursor_shape_hidden(bios_cursor_shape()));
        keys({key::end});
    });
    step([&] {
        EXPECT_TRUE(cursor_shape_hidden(bios_cursor_shape()));
        keys({key::esc});
    });
    run_read();
    // READ gives the cursor back when it ends below the screen.
    EXPECT_FALSE(cursor_shape_hidden(bios_cursor_shape()));
}

TEST_F(ReadTest, DateFieldsInTheCurrentFormat) {
    settings.date_format = 4;
    DateValue d{};
    set_cursor_position(9, 54);
    get_date(d, {.picture = "@D"});
    EXPECT_EQ(cells(9, 54, 8), "  .  .  ");
    keys({'a', '0', '1', '/', '0', '2', '9', '0'});
    EXPECT_EQ(run_read(), 0);
    EXPECT_EQ(d, (DateValue{1, 2, 1990}));
    EXPECT_EQ(cells(9, 54, 8), "01.02.90");

    DateValue march{5, 3, 1987};
    settings.century_on = 1;
    set_cursor_position(10, 0);
    get_date(march);
    EXPECT_EQ(cells(10, 0, 10), "05.03.1987");
    keys({key::end, '8'});  // End of a full field: its last digit; typing it fills the field
    run_read();
    EXPECT_EQ(march, (DateValue{5, 3, 1988}));
    settings.century_on = 0;

    // An impossible date is stored as typed (DTOC later shows it empty).
    DateValue feb{};
    set_cursor_position(11, 0);
    get_date(feb);
    keys({'3', '1', '0', '2', '8', '7'});
    run_read();
    EXPECT_EQ(feb, (DateValue{31, 2, 1987}));

    // Year first with four digits: the separators are where the text has
    // them, so every digit of the year can be typed over.
    settings.date_format = 5;
    settings.century_on = 1;
    DateValue ymd{5, 3, 1987};
    set_cursor_position(13, 0);
    get_date(ymd);
    EXPECT_EQ(cells(13, 0, 10), "1987.03.05");
    keys({'2', '0', '0', '1', key::enter});
    run_read();
    EXPECT_EQ(ymd, (DateValue{5, 3, 2001}));
    settings.century_on = 0;
    settings.date_format = 4;

    // E: dd/mm/yy whatever SET DATE says.
    settings.date_format = 0;
    DateValue e{};
    set_cursor_position(12, 0);
    get_date(e, {.functions = "E"});
    EXPECT_EQ(cells(12, 0, 8), "  /  /  ");
    keys({'0', '5', '0', '3', '8', '7'});
    run_read();
    EXPECT_EQ(e, (DateValue{5, 3, 1987}));
}

TEST_F(ReadTest, NumericFields) {
    double v = 0;
    set_cursor_position(6, 0);
    get_number(v);
    EXPECT_EQ(cells(6, 0, 10), "         0");
    keys({'4', 'x', '2', key::enter});
    run_read();
    EXPECT_EQ(v, 42);
    EXPECT_EQ(cells(6, 0, 10), "        42");

    double price = 3.5;
    set_cursor_position(7, 0);
    get_number(price, {.picture = "999.99"});
    EXPECT_EQ(cells(7, 0, 6), "  3.50");
    keys({'1', '2', '.', '5', key::enter});
    run_read();
    EXPECT_EQ(price, 12.5);
    EXPECT_EQ(cells(7, 0, 6), " 12.50");

    set_cursor_position(7, 0);
    get_number(price, {.picture = "999.99"});
    keys({'-', '7', key::enter});
    run_read();
    EXPECT_EQ(price, -7);
    EXPECT_EQ(cells(7, 0, 6), " -7.00");

    // Untouched, a value keeps its digits beyond the picture.
    double pi = 3.14159;
    set_cursor_position(8, 0);
    get_number(pi, {.picture = "9.99"});
    EXPECT_EQ(cells(8, 0, 4), "3.14");
    keys({key::enter});
    run_read();
    EXPECT_EQ(pi, 3.14159);

    set_decimal_comma(1);
    double c = 3.5;
    set_cursor_position(9, 0);
    get_number(c, {.picture = "999.99"});
    EXPECT_EQ(cells(9, 0, 6), "  3,50");
    keys({'1', ',', '2', '5'});
    run_read();
    set_decimal_comma(0);
    EXPECT_EQ(c, 1.25);
}

TEST_F(ReadTest, PrinterDeviceRaises295) {
    char v[3] = "ab";
    settings.device_is_printer = 1;
    EXPECT_EQ(error_of([&] { get_char(v); }), 295);
    settings.device_is_printer = 0;
    set_cursor_position(1, 1);
    get_char(v);
    settings.device_is_printer = 1;
    EXPECT_EQ(error_of([&] { read_gets(); }), 295);
    settings.device_is_printer = 0;
}

TEST_F(ReadTest, FieldWithoutEditPositionsIsPassedInTheDirectionOfTravel) {
    two_fields();
    clear_gets();
    char literal[4] = "";
    set_cursor_position(2, 10);
    get_char(a);
    set_cursor_position(3, 10);
    get_char(literal, {.picture = "---"});
    set_cursor_position(4, 10);
    get_char(b);
    EXPECT_EQ(cells(3, 10, 3), "---");
    keys({key::down, 'y', key::up, 'x', key::ctrl_w});
    EXPECT_EQ(run_read(), 0);
    EXPECT_STREQ(a, "xaaaa");
    EXPECT_STREQ(b, "ybbbb");
    EXPECT_STREQ(literal, "");  // never stored
}

TEST_F(ReadTest, EmptyListReturnsAtOnce) {
    EXPECT_EQ(run_read(), 0);  // no key is waited for
}

int procedure_calls = 0;
uint16_t read_procedure_for_test() {
    ++procedure_calls;
    EXPECT_EQ(read_gets(), 0);  // READ inside the procedure edits
    return 1;
}

TEST_F(ReadTest, ReadProcedureRunsInsteadAndChoosesTheIdleRoutine) {
    char v[3] = "ab";
    set_cursor_position(1, 1);
    get_char(v);
    set_read_procedure(read_procedure_for_test);
    procedure_calls = 0;
    keys({'x', key::enter});
    EXPECT_EQ(run_read(), 1);
    EXPECT_EQ(procedure_calls, 1);
    EXPECT_STREQ(v, "xb");
    EXPECT_EQ(idle_routine(), &status_line_idle);

    settings.status_on = 0;
    set_cursor_position(1, 1);
    get_char(v);
    keys({key::enter});
    run_read();
    EXPECT_EQ(idle_routine(), &scoreboard_idle);
    set_read_procedure(nullptr);
    set_cursor_position(1, 1);
    get_char(v);
    keys({key::enter});
    run_read();
    EXPECT_EQ(idle_routine(), &scoreboard_idle);
}

uint16_t seen_number = 0;
uint16_t remember_number(void*, uint16_t) {
    seen_number = current_get_number();
    return 1;
}

TEST_F(ReadTest, SaveFlagKeepsTheListAndNumbersRestartAfterClear) {
    two_fields();
    keys({'x', key::down, 'y', key::down});
    EXPECT_EQ(run_read(1), 0);
    EXPECT_EQ(get_count(), 2);
    keys({'1', key::down, key::down});  // starts again on the first field's start
    run_read(1);
    EXPECT_STREQ(a, "1aaaa");
    clear_gets();
    char v[3] = "ab";
    get_char(v, {.key_proc = remember_number});
    get_char(v, {.number = 7, .key_proc = remember_number});
    keys({key::down});
    step([&] {
        EXPECT_EQ(seen_number, 1);
        keys({key::esc});
    });
    run_read();
    EXPECT_EQ(seen_number, 7);
    EXPECT_EQ(last_key_code(), key::esc);
}

TEST_F(ReadTest, ScoreboardShowsLockStatesWhileWaiting) {
    char v[3] = "ab";
    set_cursor_position(5, 5);
    get_char(v);
    settings.current_color = 0x4B;
    step([&] { bios_keyboard_flags |= 0x40; });  // Caps Lock goes on; the wait goes on
    step([&] {
        EXPECT_EQ(cells(0, 62, 4), "Gro\xE1");
        EXPECT_TRUE(attrs_are(0, 62, 4, 0x4B));
        EXPECT_EQ(cells(0, 50, 5), "     ");
        bios_keyboard_flags = 0x80;  // caps off, insert on
    });
    step([&] {
        EXPECT_EQ(cells(0, 62, 4), "    ");
        EXPECT_EQ(cells(0, 50, 5), "Einfg");
        keys({key::esc});
    });
    run_read();

    settings.scoreboard_on = 0;
    video_reset();
    set_cursor_position(5, 5);
    get_char(v);
    bios_keyboard_flags = 0x40;
    step([&] { keys({key::esc}); });
    run_read();
    EXPECT_EQ(screen_row_text(0), "");
}

TEST_F(ReadTest, SayAndGetFormTogether) {
    // The save question of the address book: SAY, GET "!", READ.
    char answer[2] = "N";
    set_cursor_position(22, 1);
    say_at("Speichern (J/N): ");
    get_char(answer, {.picture = "!"});
    EXPECT_EQ(screen_row_text(22), " Speichern (J/N): N");
    EXPECT_EQ(cell_attr(22, 18), 0x70);
    keys({'j'});
    EXPECT_EQ(run_read(), 0);
    EXPECT_STREQ(answer, "J");
}

}  // namespace
}  // namespace zam
