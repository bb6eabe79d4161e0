#pragma once
// Fields of RuntimeSettings owned by SAY/GET/READ, the status line and the
// light-bar menus, with their start values.  RuntimeSettings
// (runtime/core/settings.hpp) inherits this struct, so a program writes
// `settings.confirm_on = 1;` for SET CONFIRM ON.
#include <cstdint>

namespace zam {

struct InputSettings {
    // SET INTENSITY: 1 shows GET fields in enhanced_color, 0 in standard_color.
    uint16_t intensity_on = 1;
    // SET DELIMITERS: 1 encloses GET fields in the two delimiter characters.
    uint16_t delimiters_on = 0;
    // Left and right delimiter (SET DELIMITERS TO, see set_delimiters).
    char delimiter_chars[2] = {':', ':'};
    // SET CONFIRM: 0 lets a filled last position move on to the next field.
    uint16_t confirm_on = 0;
    // SET BELL: 1 sounds the bell for a rejected key and a filled field.
    uint16_t bell_on = 0;
    // SET SCOREBOARD: READ shows Einfg/Num/Groß/Roll on row 0.
    uint16_t scoreboard_on = 1;
    // SET STATUS: the status line on row 22 is used when a READ procedure
    // is installed (the memo editor also reads it).
    uint16_t status_on = 1;
    // 1 while the memo editor runs: the status line is not redrawn.
    uint16_t status_hold = 0;
    // Number of the field being edited (READVAR position, current_get_number).
    uint16_t current_get = 0;
    // Capacity in bytes of the PROMPT list block (nothing changes it).
    uint16_t prompt_store_size = 1500;
    // SET MESSAGE TO: row on which menu item messages are shown.
    uint16_t message_row = 1;
};

}  // namespace zam
