// keycodes: shows the code of every key pressed, so users can check what
// their terminal sends.  One line per key: the key code as four hex digits,
// its class, the character or scan code, its name and the shift states.
// Esc twice in a row ends it.
#include <cstdio>

#include "runtime/core/startup.hpp"
#include "runtime/screen/display_list.hpp"
#include "runtime/screen/key_class.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/screen_clear.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/values/cp437.hpp"

namespace {

const char* class_name(int c) {
    switch (c) {
        case 0: return "Daten";
        case 1: return "Cursor";
        case 2: return "Steuer";
        case 3: return "Alt";
        default: return "Funktion";
    }
}

void show_key(uint16_t key) {
    const zam::KeyClass kc = zam::key_class(key);
    char what[24];
    if (key & 0x8000) {
        std::snprintf(what, sizeof what, "Scan %02Xh", kc.code);
    } else if (kc.code >= 0x20) {
        std::snprintf(what, sizeof what, "Zeichen %c %02Xh", static_cast<char>(kc.code), kc.code);
    } else {
        std::snprintf(what, sizeof what, "Zeichen %02Xh", kc.code);
    }
    char line[128];
    std::snprintf(line, sizeof line, "%04X Klasse %d %-8s %-15s %-11s Um%u St%u Al%u Ei%u Gr%u Nu%u\r\n",
                  key, kc.key_class, class_name(kc.key_class), what, zam::key_name(key),
                  zam::shift_state(), zam::ctrl_state(), zam::alt_state(), zam::insert_state(),
                  zam::caps_state(), zam::num_state());
    zam::console_put_string(line);
}

void keycodes_main(const char*) {
    using zam::operator""_cp437;
    zam::clear_screen();
    zam::console_put_string("Tastencodes: jede Taste zeigt ihren Code. Zweimal Esc beendet.\r\n"_cp437);
    zam::console_put_string("Um Umschalt, St Strg, Al Alt, Ei Einfügen, Gr Großschreibung, Nu Num\r\n"_cp437);
    zam::console_put_string("Code Klasse   Art      Zeichen/Scan    Name\r\n"_cp437);
    uint16_t previous = 0;
    for (;;) {
        const uint16_t key = zam::read_key();
        if (key == 0) continue;
        show_key(key);
        if (key == 0x1B && previous == 0x1B) break;
        previous = key;
    }
}

zam::InitRecord init_table[] = {
    {zam::init_signature, 4, zam::keyboard_stuffing_init},
    {zam::init_signature, 5, zam::console_module_init},
};

}  // namespace

int main(int argc, char** argv) {
    zam::program_entry(argc, argv, init_table, keycodes_main, zam::console_init);
}
