// The main menu.
#include "apps/benchdemo/benchdemo.hpp"
#include "apps/benchdemo/test_screen.hpp"
#include "runtime/core/stack_check.hpp"
#include "runtime/input/menu.hpp"
#include "runtime/input/prompt_list.hpp"
#include "runtime/screen/frame.hpp"
#include "runtime/screen/screen_clear.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/values/cp437.hpp"
#include "runtime/values/string_functions.hpp"

namespace zam::benchdemo {

namespace {
// @ row,24 PROMPT text, without a message.
void prompt_at(std::uint16_t row, const char* text, std::uint16_t value) {
    set_cursor_position(row, 24);
    prompt_add(text, nullptr, value);
}
}  // namespace

std::int16_t demo_menu() {
    stack_check(0);
    // The source gives the choice no value; 0 starts the highlight on the
    // first item.
    std::int16_t choice = 0;
    clear_screen();
    frame_region(0, 0, 24, 79, 0, 1);
    say(2, 24, " ZAM Demoprogramm - Auswahlmenü"_cp437);
    char line[kCharBufferSize];
    replicate(line, "═"_cp437, 32);
    say(3, 24, line);
    // Every item is 34 characters wide, so the highlight bars are equal.
    prompt_at(5, "1) Schleifen-Test (Ganzzahl)      ", 1);
    prompt_at(6, "2) Schleifen-Test (Fließkommazahl)"_cp437, 2);
    prompt_at(7, "3) Datenbank-Test                 ", 3);
    prompt_at(8, "4) Index-Test mit UDF             ", 4);
    prompt_at(10, "X) Programm-Ende                  ", 99);
    menu_to(choice);
    return choice;
}

}  // namespace zam::benchdemo
