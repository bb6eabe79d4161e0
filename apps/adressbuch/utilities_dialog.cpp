// The utilities: PACK, the rebuild of the four indexes, the printer port.
#include <cstring>

#include "apps/adressbuch/adr_data.hpp"
#include "apps/adressbuch/adr_procedures.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/input/menu.hpp"
#include "runtime/input/prompt_list.hpp"
#include "runtime/memvar/memvar_file.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/printer.hpp"
#include "runtime/screen/saved_region.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/pack_table.hpp"
#include "runtime/values/string_functions.hpp"

namespace zam::adr {

void utilities_dialog() {
    ScreenHandle saved = save_screen_region(5, 45, 13, 64);
    std::int16_t choice = 1;
    for (;;) {
        colour("BG+/R");
        dialog_box(5, 45, 13, 64, 0x4F);
        say(6, 47, "Dienstprogramme");
        prompt_at(8, 47, "Verdichten   ");
        prompt_at(9, 47, "Index-Aufbau ");
        prompt_at(10, 47, "Drucker-Port ");
        prompt_at(11, 47, "Ende         ");
        menu_to(choice);
        if (choice == 0 || choice == 4) break;
        if (choice == 1) pack_dialog();
        else if (choice == 2) reindex_all();
        else if (choice == 3) printer_port_dialog();
    }
    restore_screen_region(saved);
}

void pack_dialog() {
    ScreenHandle saved = save_screen_region(9, 35, 13, 56);
    colour("BG+/R");
    dialog_box(9, 35, 13, 56, 0x4F);
    say(10, 37, "Datei verdichten?");
    prompt_at(11, 40, "JA");
    prompt_at(11, 46, "NEIN");
    std::int16_t choice = 1;
    menu_to(choice);
    restore_screen_region(saved);
    if (choice != 1) return;
    colour("BG/B");
    say(22, 0, "Bitte warten, Datei wird verdichtet..");
    pack_table(book);
    say(22, 0, blank_row);
}

void reindex_all() {
    static const char* const messages[] = {"Erzeuge --<NAME.ZIX>--", "Erzeuge --<ORT.ZIX>--",
                                           "Erzeuge --<LAND.ZIX>--", "Erzeuge --<PLZ.ZIX>--  "};
    colour("BG/B");
    close_indexes(book);
    for (int order = 1; order <= index_count; ++order) {
        say(22, 0, messages[order - 1]);
        IndexDescriptor& index = index_by_order(order);
        set_index_name(index_upper_name(order), index);
        index_on(0, index, book);
        set_index(index, book);
        go_top(book);
    }
    say(22, 0, blank_row);
    close_indexes(book);
    for (int order = 1; order <= index_count; ++order) set_index(index_by_order(order), book);
    set_order(book, 1);
}

void printer_port_dialog() {
    ScreenHandle saved = save_screen_region(5, 25, 13, 41);
    colour("BG+/R");
    dialog_box(5, 25, 13, 41, 0x4F);
    say(6, 27, "Drucker-Port");
    prompt_at(8, 27, "1) LPT1");
    prompt_at(9, 27, "2) LPT2");
    prompt_at(10, 27, "3) LPT3");
    prompt_at(11, 27, "4) LPT4");
    std::int16_t choice = 1;
    menu_to(choice);
    restore_screen_region(saved);
    if (last_key_code() == 27 || choice < 1 || choice > 4) return;
    // whatport := LEFT("LPT" + STR(choice, 1), 4)
    whatport[0] = 'L';
    whatport[1] = 'P';
    whatport[2] = 'T';
    whatport[3] = static_cast<char>('0' + choice);
    whatport[4] = '\0';
    MemVar list[] = {{0, "whatport", sizeof whatport, whatport}, {memvar_list_end, nullptr, 0, nullptr}};
    save_variables(0, memvar_file_name, list);
    set_printer(whatport);
}

}  // namespace zam::adr
