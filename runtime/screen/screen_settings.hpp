#pragma once
// Fields of RuntimeSettings owned by the screen and keyboard, with their
// start values.  RuntimeSettings (runtime/core/settings.hpp) inherits this
// struct, so a program writes `settings.standard_color = 0x4B;`.
#include <cstdint>

namespace zam {

struct ScreenSettings {
    // Attribute of console text, SAY output, clearing, frames, scroll fill.
    uint8_t standard_color = 0x07;
    // Attribute of GET fields, menu highlight and status-line texts.
    uint8_t enhanced_color = 0x70;
    // Copy of standard_color refreshed by every set_color (the status line
    // reads it).
    uint8_t current_color = 0x07;
    // 1 after cursor_on, 0 after cursor_off.
    uint16_t cursor_visible = 1;
    // Code of the last key removed from the keyboard (LASTKEY()).
    uint16_t last_key = 0;
};

}  // namespace zam
