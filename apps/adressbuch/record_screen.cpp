// The record screen, the edit copies, the edit GETs, the save question and
// the birthday check.
#include <cstring>

#include "apps/adressbuch/adr_data.hpp"
#include "apps/adressbuch/adr_procedures.hpp"
#include "runtime/input/get_field.hpp"
#include "runtime/input/read_gets.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/values/cp437.hpp"
#include "runtime/values/string_functions.hpp"

namespace zam::adr {

namespace {

// A character edit copy with its field.
struct EditPair {
    FieldBinding* field;
    char* copy;
    int width;
};
const EditPair kCharCopies[] = {
    {&fname, edit_fname, 25}, {&lname, edit_lname, 25}, {&addres, edit_addres, 50},
    {&city, edit_city, 35},   {&state, edit_state, 2},  {&zip, edit_zip, 10},
    {&hphone, edit_hphone, 13}, {&wphone, edit_wphone, 13},
};


}  // namespace

void draw_record_screen() {
    dialog_box(1, 2, 4, 20, 0x4F);
    colour("BG+/R");
    say(2, 3, "   Adressbuch   ");
    dialog_box(5, 2, 20, 74, 0x1F);
    colour("BG+/B");
    say(7, 5, "Vorname ");
    say(9, 6, "Nachname ");
    say(9, 44, "Geboren ");
    say(11, 8, "Straße "_cp437);
    say(13, 11, "Ort ");
    say(15, 10, "Land ");
    say(15, 21, "PLZ ");
    say(17, 5, "Tel. privat ");
    say(17, 32, "Tel. gesch. ");
}

void show_record() {
    if (eof(&book)) {
        say(20, 12, "Keine Sätze in der Datei"_cp437);
        return;
    }
    draw_record_screen();
    load_edit_copies();
    show_edit_gets();
    clear_gets();
}

void clear_edit_copies() {
    for (const EditPair& p : kCharCopies) space(p.copy, p.width);
    edit_bdate = date_from_text("  .  .  ");
    edit_bdate = date_validate(edit_bdate);  // CTOD of blanks is the empty date
}

void load_edit_copies() {
    for (const EditPair& p : kCharCopies) {
        fetch_fields({p.field});
        std::memcpy(p.copy, p.field->value_buffer, static_cast<std::size_t>(p.width) + 1);
    }
    fetch_fields({&bdate});
    edit_bdate = bdate.value;
}

void store_edit_copies() {
    for (const EditPair& p : kCharCopies) {
        fetch_fields({p.field});
        check_field_lock(*p.field);
        before_change(book);
        std::memcpy(p.field->value_buffer, p.copy, static_cast<std::size_t>(p.width) + 1);
        store_field(*p.field);
    }
    fetch_fields({&bdate});
    check_field_lock(bdate);
    before_change(book);
    bdate.value = edit_bdate;
    store_field(bdate);
}

void show_edit_gets() {
    colour("BG/B");
    set_cursor_position(7, 17);
    get_char(edit_fname);
    set_cursor_position(9, 17);
    get_char(edit_lname);
    set_cursor_position(9, 54);
    GetOptions birthday;
    birthday.picture = "@D";
    birthday.valid = check_birthday;
    get_date(edit_bdate, birthday);
    set_cursor_position(11, 17);
    get_char(edit_addres);
    set_cursor_position(13, 17);
    get_char(edit_city);
    set_cursor_position(15, 17);
    GetOptions capitals;
    capitals.picture = "@!";
    get_char(edit_state, capitals);
    set_cursor_position(15, 31);
    get_char(edit_zip);
    set_cursor_position(17, 17);
    get_char(edit_hphone);
    set_cursor_position(17, 44);
    get_char(edit_wphone);
}

void save_question() {
    say(22, 0, blank_row);
    say(22, 1, "Speichern (J/N): ");
    GetOptions answer;
    answer.picture = "!";
    get_char(save_answer, answer);
    read_gets();
    if (compare_strings(save_answer, "N") == 0) return;
    if (std::strcmp(new_record, "J") == 0) append_blank(book);
    store_edit_copies();
}

std::uint16_t check_birthday(void*) {
    char text[16];
    date_value_to_text(text, edit_bdate);
    if (std::strcmp(text, "  .  .  ") == 0) {
        say(22, 0, "ungültiges Datum."_cp437);
        inkey_timeout(5);
        say(22, 0, blank_row);
        return 0;
    }
    return 1;
}

}  // namespace zam::adr
