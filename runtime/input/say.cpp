// @ ... SAY for character and numeric values.
#include "runtime/input/say.hpp"

#include <algorithm>
#include <cstring>

#include "runtime/core/settings.hpp"
#include "runtime/input/number_picture.hpp"
#include "runtime/input/picture.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/values/decimal_comma.hpp"
#include "runtime/values/number_text.hpp"

namespace zam {

namespace {

// Writes `count` characters of `text` at the console cursor in
// standard_color (or to the printer while the device is the printer).
void say_output(const char* text, std::size_t count) {
    if (settings.device_is_printer != 0) {
        if (printer_out_hook == nullptr) return;
        for (std::size_t i = 0; i < count; ++i) {
            char one[2] = {text[i], '\0'};
            printer_out_hook(one);
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        put_cell(static_cast<uint8_t>(text[i]), settings.standard_color);
    // The hardware cursor follows the console cursor; past the last row it
    // stays where it was (the cells there are not shown).
    uint16_t offset = console_cursor;
    if (offset < 4000) set_cursor_position(offset / 160, (offset % 160) / 2);
}

bool shows_value(uint8_t t) {
    switch (t) {
    case 0xFF: case '!': case 'a': case 'A': case 'x': case 'X': case 'l': case 'L':
    case 'y': case 'Y': case '9': case '#': case 'z': case 'Z':
        return true;
    default:
        return false;
    }
}

}  // namespace

void say_at(const char* value, const char* picture, const char* functions, int16_t length) {
    if (value == nullptr) value = "";
    Picture pic;
    parse_picture(pic, functions, picture, kSayCharFunctions);

    std::size_t value_length = std::strlen(value);
    if (value_length > 255) value_length = 255;
    std::size_t data_length = pic.template_length  ? pic.template_length
                              : length >= 0        ? static_cast<std::size_t>(length)
                                                   : value_length;
    if (data_length > 255) data_length = 255;
    std::size_t display_width;
    if (pic.s_width != 0)
        display_width = pic.template_length ? std::min<std::size_t>(pic.s_width, pic.template_length)
                                            : pic.s_width;
    else
        display_width = data_length;

    char text[257];
    std::size_t n = std::min(value_length, data_length);
    std::memcpy(text, value, n);
    std::memset(text + n, ' ', data_length - n);
    text[data_length] = '\0';
    merge_literals(text, static_cast<uint16_t>(data_length), pic.tmpl, pic.template_length,
                   pic.has(kFnRaw));
    if (pic.has(kFnUpper))
        for (std::size_t i = 0; i < data_length; ++i)
            text[i] = static_cast<char>(upper_german(static_cast<uint8_t>(text[i])));

    char shown[257];
    std::size_t count = std::min(display_width, data_length);
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t t = i < pic.template_length ? pic.tmpl[i] : kNoTemplate;
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (!shows_value(t)) c = t;
        else if (t == '!') c = upper_german(c);
        shown[i] = static_cast<char>(c);
    }
    say_output(shown, count);
}

void format_say_number(char* out, const double& value, const char* picture,
                       const char* functions, int16_t width, int16_t decimals) {
    Picture pic;
    parse_picture(pic, functions, picture, kSayNumberFunctions);

    int int_width = 10;
    int dec = -1;  // automatic
    if (settings.fixed_on != 0) {
        int_width = settings.str_width;
        dec = settings.str_decimals;
    } else if (pic.template_length != 0) {
        uint16_t is = 0, ds = 0;
        count_number_slots(pic.tmpl, pic.template_length, is, ds);
        int_width = is;
        dec = ds;
    } else if (decimals >= 0) {
        // Given decimals count where there is no picture to say otherwise.
        dec = decimals;
    }
    char number[300];
    format_real(number, value, int_width, dec);

    const char* trimmed = number;
    while (*trimmed == ' ') ++trimmed;
    std::size_t tlen = std::strlen(trimmed);

    std::size_t field;
    char text[300];
    if (width >= 0) {
        field = static_cast<std::size_t>(width) + (decimals > 0 ? decimals + 1 : 0);
    } else if (pic.template_length != 0) {
        field = pic.template_length;
    } else {
        field = std::max<std::size_t>(10, tlen);
    }
    if (field > 255) field = 255;

    bool overflow = std::strchr(trimmed, '*') != nullptr;
    if (pic.template_length != 0 && width < 0) {
        if (overflow || !lay_number(text, trimmed, pic.tmpl, pic.template_length)) overflow = true;
    } else if (tlen > field) {
        overflow = true;
    } else {
        std::memset(text, ' ', field - tlen);
        std::memcpy(text + field - tlen, trimmed, tlen + 1);
    }
    if (overflow) {
        std::memset(text, '*', field);
        text[field] = '\0';
        std::strcpy(out, text);
        swap_decimal_marks(out);
        return;
    }

    bool negative = std::strchr(trimmed, '-') != nullptr;
    if (pic.has(kFnLeft)) {
        std::size_t lead = 0;
        while (text[lead] == ' ') ++lead;
        std::memmove(text, text + lead, field - lead);
        std::memset(text + field - lead, ' ', lead);
    }
    if (pic.has(kFnZeroBlank) && std::strspn(trimmed, "0.") == tlen) {
        for (std::size_t i = 0; i < field; ++i)
            if (text[i] == '0') text[i] = ' ';
    }
    std::size_t len = field;
    text[len] = '\0';
    if (negative && pic.has(kFnParens)) {
        char* minus = std::strchr(text, '-');
        if (minus) *minus = '(';
        text[len++] = ')';
        text[len] = '\0';
    }
    if (negative && pic.has(kFnDebit)) {
        char* minus = std::strchr(text, '-');
        if (minus) *minus = ' ';
        std::strcpy(text + len, " DB");
        len += 3;
    }
    if (!negative && pic.has(kFnCredit)) {
        std::strcpy(text + len, " CR");
        len += 3;
    }
    std::strcpy(out, text);
    swap_decimal_marks(out);
}

void say_number(const double& value, const char* picture, const char* functions, int16_t width,
                int16_t decimals) {
    char text[300];
    format_say_number(text, value, picture, functions, width, decimals);
    say_output(text, std::strlen(text));
}

}  // namespace zam
