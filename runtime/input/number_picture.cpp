// Laying a formatted number onto a numeric template.
#include "runtime/input/number_picture.hpp"

#include <cstring>

namespace zam {

bool is_number_slot(uint8_t t) {
    switch (t) {
    case '9': case '#': case '$': case '*': case '!': case 'a': case 'A': case 'x': case 'X':
    case 'l': case 'L': case 'y': case 'Y':
        return true;
    default:
        return false;
    }
}

static int point_position(const uint8_t* tmpl, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i)
        if (tmpl[i] == '.') return i;
    return length;
}

void count_number_slots(const uint8_t* tmpl, uint16_t length, uint16_t& integer_slots,
                        uint16_t& decimal_slots) {
    int point = point_position(tmpl, length);
    integer_slots = decimal_slots = 0;
    for (uint16_t i = 0; i < length; ++i) {
        if (!is_number_slot(tmpl[i])) continue;
        if (static_cast<int>(i) < point) ++integer_slots; else ++decimal_slots;
    }
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool lay_number(char* out, const char* text, const uint8_t* tmpl, uint16_t length) {
    while (*text == ' ') ++text;
    const char* dot = std::strchr(text, '.');
    int int_len = dot ? static_cast<int>(dot - text) : static_cast<int>(std::strlen(text));
    const char* frac = dot ? dot + 1 : "";

    int point = point_position(tmpl, length);
    // Fraction: left to right after the point.
    for (int i = point + 1; i < length; ++i) {
        if (is_number_slot(tmpl[i])) out[i] = (*frac != '\0') ? *frac++ : '0';
        else out[i] = static_cast<char>(tmpl[i]);
    }
    if (point < length) out[point] = '.';
    // Integer part: right to left before the point.  `next` is the character
    // to be placed next (to the left); a comma needs digits on both sides.
    int k = int_len - 1;
    char right_char = ' ';
    for (int i = point - 1; i >= 0; --i) {
        uint8_t t = tmpl[i];
        if (is_number_slot(t)) {
            if (k >= 0) {
                out[i] = text[k--];
            } else {
                out[i] = (t == '$' || t == '*') ? static_cast<char>(t) : ' ';
            }
            right_char = out[i];
        } else if (t == ',') {
            out[i] = (is_digit(right_char) && k >= 0 && is_digit(text[k])) ? ',' : ' ';
        } else {
            out[i] = static_cast<char>(t);
        }
    }
    out[length] = '\0';
    return k < 0;
}

}  // namespace zam
