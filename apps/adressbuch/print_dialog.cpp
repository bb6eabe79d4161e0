// Printing: address labels and the telephone list, over every record in
// the current order (deleted ones too while SET DELETED is off).
#include <cstring>

#include "apps/adressbuch/adr_data.hpp"
#include "apps/adressbuch/adr_procedures.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/input/menu.hpp"
#include "runtime/input/prompt_list.hpp"
#include "runtime/report/label_form.hpp"
#include "runtime/report/report_form.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/printer.hpp"
#include "runtime/screen/saved_region.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/locate.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/values/string_functions.hpp"

namespace zam::adr {

namespace {

// FOUND() := not (BOF() or EOF() or the table is empty).
void set_found() {
    settings.found_flag =
        (bof_of(&book) != 0 || eof(&book) != 0 || record_count_of(&book) == 0) ? 0 : 1;
}
// The first-record procedure (LOCATE without a condition) ...
void first_record() {
    go_top(book);
    set_found();
}
// ... and its continuation (CONTINUE).
void next_record(void*) {
    skip_records(book, 1);
    set_found();
}

// ALLTRIM(text) into out.
void alltrim(char* out, const char* text) {
    ltrim(out, text);
    rtrim(out, out);
}

// TRIM(fname) + " " + lname, shared by label line 1 and list column 1.
void full_name(char* out) {
    fetch_fields({&fname, &lname});
    char first[kCharBufferSize];
    alltrim(first, fname.value);
    concat(out, first, " ");
    concat(out, out, lname.value);
}

void label_line(char* buffer, std::uint16_t line) {
    char part[kCharBufferSize];
    switch (line) {
    case 1:
        full_name(buffer);
        break;
    case 2:
        fetch_fields({&addres});
        std::strcpy(buffer, addres.value);
        break;
    case 3:
        fetch_fields({&state, &zip, &city});
        alltrim(buffer, state.value);
        concat(buffer, buffer, " ");
        alltrim(part, zip.value);
        concat(buffer, buffer, part);
        concat(buffer, buffer, " ");
        concat(buffer, buffer, city.value);
        break;
    case 4:
        std::strcpy(buffer, " ");
        break;
    default:
        buffer[0] = '\0';
    }
}

const LabelForm address_labels{5, 55, 0, 1, 1, 1, label_line};

void list_title(char* b) { std::strcpy(b, "Telefonliste"); }
void name_heading(char* b) { std::strcpy(b, "NAME"); }
void work_heading(char* b) { std::strcpy(b, "Tel. Firma"); }
void home_heading(char* b) { std::strcpy(b, "Tel. privat"); }
void work_value(char* b) {
    fetch_fields({&wphone});
    std::strcpy(b, wphone.value);
}
void home_value(char* b) {
    fetch_fields({&hphone});
    std::strcpy(b, hphone.value);
}

const ReportForm phone_list{
    .title_fn = list_title,
    .page_width = 80,
    .plain = 1,
    .left_margin = 0,
    .double_space = 0,
    .page_lines = 60,
    .summary = 0,
    .group = {},
    .subgroup = {},
    .columns = {{name_heading, full_name, 50, 0, 0, 4},
                {work_heading, work_value, 13, 0, 0, 4},
                {home_heading, home_value, 13, 0, 0, 4}},
};

int continuation_frame;  // identifies our continuation in the table

}  // namespace

void print_labels() {
    colour("BG/B");
    say(22, 0, "Bitte warten, Etiketten werden gedruckt..");
    go_top(book);
    settings.console_on = 0;
    first_record();
    set_continuation(book, next_record, &continuation_frame);
    const std::int16_t was_printing = settings.print_on;
    settings.print_on = 1;
    label_form(nullptr, 0, &address_labels, book);
    settings.print_on = was_printing;
    clear_continuation(book, &continuation_frame);
    settings.console_on = 1;
    say(22, 0, blank_row);
}

void print_phone_list() {
    colour("BG/B");
    say(22, 0, "Bitte warten, Telefonliste wird gedruckt..");
    go_top(book);
    settings.console_on = 0;
    first_record();
    set_continuation(book, next_record, &continuation_frame);
    const std::int16_t was_printing = settings.print_on;
    settings.print_on = 1;
    report_form(0, nullptr, 0, nullptr, 0, &phone_list, book);
    settings.print_on = was_printing;
    clear_continuation(book, &continuation_frame);
    eject();
    settings.console_on = 1;
    say(22, 0, blank_row);
}

void print_dialog() {
    ScreenHandle saved = save_screen_region(5, 45, 12, 61);
    std::int16_t choice = 1;
    for (;;) {
        colour("BG+/R");
        dialog_box(5, 45, 12, 61, 0x4F);
        say(6, 47, "Druck:");
        prompt_at(8, 47, "Etiketten   ");
        prompt_at(9, 47, "Telefonliste");
        prompt_at(10, 47, "Ende        ");
        menu_to(choice);
        if (last_key_code() == 27 || choice == 0) {
            restore_screen_region(saved);
            return;
        }
        const std::uint32_t shown = recno_of(&book);
        if (choice == 3) {
            restore_screen_region(saved);
            go_record(book, shown);
            return;
        }
        if (choice == 1) print_labels();
        else print_phone_list();
        go_record(book, shown);
    }
}

}  // namespace zam::adr
