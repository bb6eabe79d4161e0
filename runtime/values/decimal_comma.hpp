#pragma once
// The decimal-comma switch: with it on, numbers are shown with "," as the
// decimal mark (and "." between thousands).  Off at start; neither program
// turns it on.  State: settings.decimal_comma_on and, for the field display,
// settings.numeric_display_on (value_settings.hpp).
#include <cstdint>

namespace zam {

// SET DECIMAL COMMA: non-zero switches it on, 0 off.
void set_decimal_comma(int flag);

// With the switch on, exchanges "." and "," throughout the text in place.
void swap_decimal_marks(char* text);

// The single-character variant of the field display: the exchanged mark
// while both the switch and settings.numeric_display_on are set, else c.
char swap_decimal_mark(char c);

}  // namespace zam
