#include "runtime/values/decimal_comma.hpp"

#include "runtime/core/settings.hpp"

namespace zam {

void set_decimal_comma(int flag) { settings.decimal_comma_on = flag != 0 ? 1 : 0; }

void swap_decimal_marks(char* text) {
    if (!settings.decimal_comma_on) return;
    for (; *text; ++text) {
        if (*text == '.') *text = ',';
        else if (*text == ',') *text = '.';
    }
}

char swap_decimal_mark(char c) {
    if (!settings.decimal_comma_on || !settings.numeric_display_on) return c;
    if (c == '.') return ',';
    if (c == ',') return '.';
    return c;
}

}  // namespace zam
