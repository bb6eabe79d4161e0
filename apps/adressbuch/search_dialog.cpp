// The search by last name in name order.
#include <cstring>

#include "apps/adressbuch/adr_data.hpp"
#include "apps/adressbuch/adr_procedures.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_seek.hpp"
#include "runtime/input/get_field.hpp"
#include "runtime/input/read_gets.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/saved_region.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/values/string_functions.hpp"

namespace zam::adr {

void search_dialog() {
    const std::uint32_t shown = recno_of(&book);
    ScreenHandle saved = save_screen_region(5, 10, 9, 54);
    // The order to come back to is the program's own variable: the language
    // has no function that reports the controlling index.  After an index
    // rebuild (name order, the variable unchanged) a search therefore brings
    // back the order chosen last in the order dialog.
    const std::int16_t previous_order = current_order;
    set_order(book, 1);
    colour("BG+/R");
    dialog_box(5, 10, 9, 54, 0x4F);
    space(search_name, 25);
    say(6, 11, "         Gesuchten Namen eingeben");
    say(7, 11, "  Nachname:    ");
    GetOptions capitals;
    capitals.picture = "@!";
    get_char(search_name, capitals);
    read_gets();
    if (last_key_code() == 27) {
        restore_screen_region(saved);
        set_order(book, previous_order);
        return;
    }
    char wanted[kCharBufferSize];
    ltrim(wanted, search_name);
    rtrim(wanted, wanted);
    seek(seek_compare, 4, wanted, book);
    if (settings.found_flag == 0) {
        char message[kCharBufferSize];
        concat(message, wanted, " nicht gefunden.");
        say(22, 0, message);
        inkey_timeout(5);
        char blanks[81];
        space(blanks, 80);
        say(22, 0, blanks);
        go_record(book, shown);
    }
    restore_screen_region(saved);
    set_order(book, previous_order);
}

}  // namespace zam::adr
