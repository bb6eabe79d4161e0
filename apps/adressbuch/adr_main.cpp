// The main procedure, the file preparation and the main menu.
#include <cstring>

#include "apps/adressbuch/adr_data.hpp"
#include "apps/adressbuch/adr_procedures.hpp"
#include "runtime/core/close_registry.hpp"
#include "runtime/core/gate.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/stack_check.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/input/get_field.hpp"
#include "runtime/input/menu.hpp"
#include "runtime/input/prompt_list.hpp"
#include "runtime/input/read_gets.hpp"
#include "runtime/input/say.hpp"
#include "runtime/memvar/memvar_file.hpp"
#include "runtime/screen/box.hpp"
#include "runtime/screen/colour.hpp"
#include "runtime/screen/console_file_exists.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/printer.hpp"
#include "runtime/screen/saved_region.hpp"
#include "runtime/screen/screen_clear.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_lock.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/values/cp437.hpp"
#include "runtime/values/string_functions.hpp"

namespace zam::adr {

namespace {

constexpr std::uint16_t kEscKey = 27;

// RESTORE FROM BOOK.MEM ADDITIVE of `whatport`.  The value is read into a
// buffer of a character value's size, so a longer stored value cannot stop
// the program, and only "LPT1" .. "LPT4" is taken: an edited or foreign
// BOOK.MEM must not send printer output to a file of its choosing.
void restore_printer_port() {
    char stored[kCharBufferSize] = {};
    MemVar list[] = {{0, "whatport", sizeof stored - 1, stored}, {memvar_list_end, nullptr, 0, nullptr}};
    restore_variables(memvar_file_name, list);
    if (is_printer_port_name(stored)) std::memcpy(whatport, stored, sizeof whatport);
    else std::strcpy(whatport, "LPT1");
}

void clear_command() {  // CLEAR
    clear_gets();
    clear_screen();
}

void build_index(int order) {
    say(22, 0, "                                                                                ");
    char message[40] = "Erzeuge --<";
    std::strcat(message, index_upper_name(order));
    std::strcat(message, ">--");
    say(22, 0, message);
    IndexDescriptor& index = index_by_order(order);
    set_index_name(index_upper_name(order), index);
    index_on(0, index, book);
    set_index(index, book);
    go_top(book);
}

}  // namespace

void adressbuch_main(const char* command_tail) {
    stack_check(0);
    saved_colour = settings.standard_color;
    char tail[kCharBufferSize];
    upper(tail, command_tail != nullptr ? command_tail : "");
    colour_mode = (is_color_display() != 0 && contains("MONO", tail) == 0) ? 1 : 0;
    clear_command();

    if (file_exists(memvar_file_name)) restore_printer_port();
    else std::strcpy(whatport, "LPT1");
    set_printer(whatport);

    settings.status_on = 0;
    set_message_row(24);
    settings.exact_on = 0;
    settings.date_format = 4;  // SET DATE GERMAN

    colour("N/W");
    // The shaded background: frame and fill all 178, attribute 0Fh.
    static const char kShade[] = "\xB2\xB2\xB2\xB2\xB2\xB2\xB2\xB2";
    draw_box(0, 0, 25, 80, kShade, "\xB2\xB2\xB2", 0x0F, 0x0F, 0);
    colour("W/N", "N/W");

    prepare_files();

    cursor_off();
    open_files();

    if (eof(&book)) {
        clear_edit_copies();
        draw_record_screen();
        cursor_on();
        show_edit_gets();
        read_gets();
        std::strcpy(new_record, "J");
        save_question();
        std::strcpy(new_record, "N");
        cursor_off();
        go_top(book);
        if (!eof(&book)) main_menu();
    } else {
        main_menu();
    }

    close_databases();
    settings.standard_color = saved_colour;
    settings.current_color = saved_colour;
    clear_command();
    cursor_on();
}

void prepare_files() {
    push_screen(22, 0, 22, 79);
    set_table_name(book, table_file_name);
    if (!file_exists(table_file_name)) {
        say(22, 0, "                                                                                ");
        say(22, 0, "Erzeuge --<ADR.DBF>--");
        create_table(book, table_file_name);
    }
    use_table(book);
    for (int order = 1; order <= index_count; ++order)
        if (!file_exists(index_upper_name(order))) build_index(order);
    close_databases();
    pop_screen();
}

void open_files() {
    set_table_name(book, table_file_name);
    use_table(book);
    close_indexes(book);  // SET INDEX TO
    for (int order = 1; order <= index_count; ++order) {
        IndexDescriptor& index = index_by_order(order);
        set_index_name(index_declared_name(order), index);
        set_index(index, book);
    }
    set_order(book, 1);
    current_order = 1;
    go_top(book);
}

void main_menu() {
    struct Item {
        std::uint16_t col;
        const char* prompt;
        const char* message;
    };
    static const Item items[] = {
        {1, "Anfg."_cp437, " Sätze in der Datei hinzufügen"_cp437},
        {7, "Ändern"_cp437, " Angezeigten Satz Ändern"_cp437},
        {14, "Zurück"_cp437, " Vorigen Satz anzeigen"_cp437},
        {21, "Nächster"_cp437, " Nächsten Satz anzeigen"_cp437},
        {30, "Memo"_cp437, " Bemerkung anzeigen/ändern"_cp437},
        {35, "Folge"_cp437, " Sortierfolge ändern"_cp437},
        {41, "Suchen"_cp437, " Einen bestimmten Satz suchen"_cp437},
        {48, "Lösch."_cp437, " Angezeigten Satz löschen/wiederherstellen"_cp437},
        {55, "Report"_cp437, " Liste oder Etiketten drucken"_cp437},
        {62, "Dienstprogr."_cp437, " Komprimieren, Indizieren und Drucker einstellen"_cp437},
        {75, "Ende"_cp437, " Programm beenden"_cp437},
    };
    std::int16_t choice = 1;
    for (;;) {
        show_record();
        colour("BG/B");
        cursor_off();
        char blanks[81];
        space(blanks, 80);
        say(22, 0, blanks);
        say(23, 0, blanks);
        if (deleted(&book)) {
            colour("BG+/R");
            char line[81] = "gel\x94scht";
            pad_right(line, 80);
            say(22, 0, line);
            colour("BG/B");
        }
        for (const Item& item : items) {
            set_cursor_position(23, item.col);
            prompt_add(item.prompt, item.message);
        }
        menu_to(choice);
        if (last_key_code() == kEscKey) choice = 11;
        menu_action(choice);
    }
}

void menu_action(int choice) {
    switch (choice) {
    case 1:
        cursor_on();
        clear_edit_copies();
        show_edit_gets();
        read_gets();
        if (last_key_code() != kEscKey) {
            std::strcpy(new_record, "J");
            save_question();
            std::strcpy(new_record, "N");
        }
        break;
    case 2:
        cursor_on();
        show_edit_gets();
        read_gets();
        if (last_key_code() != kEscKey) {
            std::strcpy(new_record, "N");
            save_question();
        }
        break;
    case 3:
        skip_records(book, -1);
        if (bof_of(&book)) go_top(book);
        break;
    case 4:
        skip_records(book, 1);
        if (eof(&book)) go_bottom(book);
        break;
    case 5:
        cursor_on();
        memo_dialog();
        break;
    case 6:
        order_dialog();
        break;
    case 7:
        cursor_on();
        search_dialog();
        break;
    case 8:
        if (deleted(&book)) {
            std::uint16_t was = settings.deleted_on;
            settings.deleted_on = 0;
            check_record_lock(book);
            recall_record(book);
            settings.deleted_on = was;
        } else {
            check_record_lock(book);
            delete_record(book);
        }
        break;
    case 9:
        print_dialog();
        break;
    case 10:
        utilities_dialog();
        break;
    case 11:
    default:
        settings.standard_color = saved_colour;
        settings.current_color = saved_colour;
        clear_command();
        cursor_on();
        program_exit(0);  // QUIT
    }
}

void say(std::uint16_t row, std::uint16_t col, const char* text) {
    set_cursor_position(row, col);
    say_at(text);
}

void prompt_at(std::uint16_t row, std::uint16_t col, const char* text) {
    set_cursor_position(row, col);
    prompt_add(text);
}

void colour(const char* standard, const char* enhanced) {
    if (colour_mode == 1) set_color(standard, enhanced);
}

void dialog_box(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                std::uint8_t attr) {
    static const char kFrame[] = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";  // ┌─┐│┘─└│
    std::uint8_t a = colour_mode == 1 ? attr : 0x0F;
    draw_box(top, left, bottom, right, kFrame, " ", a, a, 2 | 4);
}

}  // namespace zam::adr
