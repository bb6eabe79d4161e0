#pragma once
// Fields of RuntimeSettings owned by the values layer, with their start
// values.  RuntimeSettings (runtime/core/settings.hpp) inherits this struct,
// so a program writes `settings.exact_on = 1;` for SET EXACT ON.
#include <cstdint>

namespace zam {

struct ValueSettings {
    // SET EXACT: 1 makes compare_strings (and the index search) demand equal
    // lengths, trailing blanks aside.
    std::uint16_t exact_on = 0;

    // format_real: integer-part width when none is given.
    std::uint16_t str_width = 10;
    // format_real: decimals when none are given and fixed_on is 1.
    std::uint16_t str_decimals = 2;
    // SET FIXED: 1 = missing decimals take str_decimals; 0 = automatic.
    std::uint16_t fixed_on = 0;

    // The decimal-comma switch (set_decimal_comma); off at start.
    std::uint16_t decimal_comma_on = 0;
    // Set by the field display while it shows a numeric value; the
    // single-character swap_decimal_mark acts only while both are 1.
    std::uint16_t numeric_display_on = 0;

    // SET DATE: order and separator of date texts.  0 mm/dd/yy, 1 and 2
    // dd/mm/yy, 3 dd-mm-yy, 4 dd.mm.yy, 5 yy.mm.dd, any other dd-mm-yy.
    std::uint16_t date_format = 0;
    // SET CENTURY: 1 shows four-digit years.
    std::uint16_t century_on = 0;
};

}  // namespace zam
