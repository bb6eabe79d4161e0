// Type routines of GET fields.
#include "runtime/input/get_types.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "runtime/core/settings.hpp"
#include "runtime/input/get_geometry.hpp"
#include "runtime/input/number_picture.hpp"
#include "runtime/values/date_value.hpp"
#include "runtime/values/decimal_comma.hpp"
#include "runtime/values/number_text.hpp"

namespace zam {

namespace {

constexpr uint16_t kMaxData = 255;  // the edit buffer holds 255 characters and a NUL

void copy_functions(GetField& f, const Picture& pic) {
    std::memcpy(f.functions, pic.functions, sizeof f.functions);
}

// Template positions past the picture's template have no template character.
void set_template(GetField& f, const uint8_t* tmpl, uint16_t template_length) {
    uint16_t tl = std::min(template_length, f.data_length);
    std::memcpy(f.tmpl, tmpl, tl);
    std::memset(f.tmpl + tl, kNoTemplate, f.data_length - tl);
    f.tmpl[f.data_length] = 0;
    f.template_length = tl;
}

void set_display_width(GetField& f, const Picture& pic) {
    uint16_t w = f.data_length;
    if (pic.s_width != 0) {
        w = pic.s_width;
        if (pic.template_length != 0) w = std::min(w, pic.template_length);
    }
    // A window wider than the data would only show blanks past its end.
    f.display_width = std::min(w, f.data_length);
}

std::size_t variable_text_length(const GetField& f) {
    std::size_t limit = std::min<std::size_t>(f.stored_size, 256);
    const char* v = static_cast<const char*>(f.variable);
    std::size_t n = 0;
    while (n < limit && v[n] != '\0') ++n;
    return std::min<std::size_t>(n, kMaxData);
}

uint8_t show_as_is(GetField&, uint8_t ch) { return ch; }
uint8_t show_template_as_is(GetField&, uint8_t, uint8_t ch) { return ch; }
void nothing_on_exit(GetField&) {}

// --- character ------------------------------------------------------------

int char_key_filter(GetField& f, uint8_t ch) {
    if (ch == 0x09) return -1;
    if (f.has(kFnAlpha) && !is_field_letter(ch)) return -1;
    if (f.has(kFnUpper)) ch = upper_german(ch);
    return ch;
}

bool yes_no(uint8_t u) { return u == 'Y' || u == 'N' || u == 'J'; }

int char_template_check(GetField&, uint8_t t, uint8_t ch) {
    uint8_t u = upper_ascii(ch);
    switch (t) {
    case '!': return upper_german(ch);
    case 'a': case 'A': return is_field_letter(ch) ? ch : -1;
    case 'y': case 'Y': return yes_no(u) ? u : -1;
    case 'l': case 'L': return (yes_no(u) || u == 'T' || u == 'F') ? ch : -1;
    case '9': return (ch >= '0' && ch <= '9') ? ch : -1;
    case '#':
        return ((ch >= '0' && ch <= '9') || ch == ' ' || ch == '.' || ch == '-' || ch == '+') ? ch
                                                                                          : -1;
    default:
        return ch;  // x, ",", no template
    }
}

uint8_t char_display_filter(GetField& f, uint8_t ch) {
    return f.has(kFnUpper) ? upper_ascii(ch) : ch;
}

uint8_t char_display_template(GetField&, uint8_t t, uint8_t ch) {
    if (t == kNoTemplate) return ch;
    if (t == '!') return upper_german(ch);
    if (!is_edit_position(t)) return t;
    return ch;
}

void char_load(GetField& f) {
    std::size_t n = std::min<std::size_t>(variable_text_length(f), f.data_length);
    std::memcpy(f.edit, f.variable, n);
    std::memset(f.edit + n, ' ', f.data_length - n);
    f.edit[f.data_length] = '\0';
    merge_literals(f.edit, f.data_length, f.tmpl, f.template_length, f.has(kFnRaw));
}

void char_setup(GetField& f, const GetOptions& o) {
    Picture pic;
    parse_picture(pic, o.functions, o.picture, kGetCharFunctions);
    copy_functions(f, pic);
    // A table field is as wide as the field, whatever its variable holds now.
    std::size_t length = pic.template_length ? pic.template_length
                         : o.length >= 0     ? static_cast<std::size_t>(o.length)
                         : f.binding != nullptr ? f.binding->width
                                                : variable_text_length(f);
    f.data_length = static_cast<uint16_t>(std::min<std::size_t>(length, kMaxData));
    set_template(f, pic.tmpl, pic.template_length);
    set_display_width(f, pic);
    char_load(f);
}

// Algorithm of the store: literals dropped (R) or replaced by the template's.
void char_store(GetField& f) {
    uint16_t out = 0;
    bool raw = f.has(kFnRaw);
    for (uint16_t i = 0; i < f.data_length; ++i) {
        if (!is_edit_at(f, i)) {
            if (!raw) f.conversion[out++] = static_cast<char>(f.tmpl[i]);
        } else {
            f.conversion[out++] = f.edit[i];
        }
    }
    f.conversion[out] = '\0';
}

// --- date -------------------------------------------------------------------

int date_key_filter(GetField& f, uint8_t ch) {
    if (f.has(kFnDateFormat)) f.date_format = settings.date_format;
    return ch;
}

int date_template_check(GetField&, uint8_t, uint8_t ch) {
    return (ch >= '0' && ch <= '9') ? ch : -1;
}

void date_text(GetField& f, char* out) {
    uint16_t saved = settings.date_format;
    settings.date_format = f.date_format;
    DateValue d;
    std::memcpy(&d, f.variable, sizeof d);
    date_value_to_text(out, d);
    settings.date_format = saved;
}

void date_load(GetField& f) {
    char text[16] = {};
    date_text(f, text);
    std::size_t n = std::min<std::size_t>(std::strlen(text), f.data_length);
    std::memcpy(f.edit, text, n);
    std::memset(f.edit + n, ' ', f.data_length - n);
    f.edit[f.data_length] = '\0';
}

void date_setup(GetField& f, const GetOptions& o) {
    Picture pic;
    parse_picture(pic, o.functions, o.picture, kGetDateFunctions);
    copy_functions(f, pic);
    f.date_format = f.has(kFnDateEuro) ? 1 : settings.date_format;
    f.data_length = settings.century_on ? 10 : 8;
    f.display_width = f.data_length;
    date_load(f);
    // Digits are typed over "9" positions; the separators of the formatted
    // text are literals (taken from where the text has them, so a four-digit
    // year in front keeps its digits editable).
    uint8_t tmpl[16];
    for (uint16_t i = 0; i < f.data_length; ++i) {
        char c = f.edit[i];
        tmpl[i] = ((c >= '0' && c <= '9') || c == ' ') ? '9' : static_cast<uint8_t>(c);
    }
    set_template(f, tmpl, f.data_length);
}

void date_store(GetField& f) {
    uint16_t saved = settings.date_format;
    settings.date_format = f.date_format;
    DateValue d = date_from_text(f.edit);
    settings.date_format = saved;
    std::memcpy(f.conversion, &d, sizeof d);
}

// --- numeric ----------------------------------------------------------------

double number_value(const GetField& f) {
    if (f.type_code == kGetNumberReal) {
        double v;
        std::memcpy(&v, f.variable, sizeof v);
        return v;
    }
    int32_t v;
    std::memcpy(&v, f.variable, sizeof v);
    return static_cast<double>(v);
}

int number_key_filter(GetField&, uint8_t ch) {
    if (settings.decimal_comma_on && ch == ',') ch = '.';
    if ((ch >= '0' && ch <= '9') || ch == ' ' || ch == '-' || ch == '+' || ch == '.') return ch;
    return -1;
}

int number_template_check(GetField&, uint8_t, uint8_t ch) {
    if ((ch >= '0' && ch <= '9') || ch == ' ' || ch == '-' || ch == '+') return ch;
    return -1;
}

uint8_t number_display_filter(GetField&, uint8_t ch) {
    return static_cast<uint8_t>(swap_decimal_mark(static_cast<char>(ch)));
}

void number_load(GetField& f) {
    double v = number_value(f);
    char text[300];
    format_real(text, v, f.int_width, f.decimals);
    bool fits = std::strchr(text, '*') == nullptr && lay_number(f.edit, text, f.tmpl, f.data_length);
    if (!fits) {
        for (uint16_t i = 0; i < f.data_length; ++i)
            f.edit[i] = is_edit_at(f, i) ? '*' : static_cast<char>(f.tmpl[i]);
    } else if (v == 0.0 && f.has(kFnZeroBlank)) {
        for (uint16_t i = 0; i < f.data_length; ++i)
            if (is_edit_at(f, i)) f.edit[i] = ' ';
    } else if (f.has(kFnLeft)) {
        // Left-justified: the digits before the point move to the first slots.
        std::string_view s(f.edit, f.data_length);
        std::size_t lead = s.find_first_not_of(' ');
        int point = -1;
        for (uint16_t i = 0; i < f.data_length; ++i)
            if (f.tmpl[i] == '.') { point = i; break; }
        if (point < 0 && lead != std::string_view::npos && lead > 0) {
            std::memmove(f.edit, f.edit + lead, f.data_length - lead);
            std::memset(f.edit + f.data_length - lead, ' ', lead);
        }
    }
    f.edit[f.data_length] = '\0';
}

void number_setup(GetField& f, const GetOptions& o) {
    Picture pic;
    parse_picture(pic, o.functions, o.picture, kGetNumberFunctions);
    copy_functions(f, pic);
    uint8_t tmpl[kMaxFieldPositions + 1];
    uint16_t tl = 0;
    if (pic.template_length != 0) {
        tl = std::min<uint16_t>(pic.template_length, kMaxData);
        std::memcpy(tmpl, pic.tmpl, tl);
        count_number_slots(tmpl, tl, f.int_width, f.decimals);
    } else {
        if (f.binding != nullptr) {
            f.int_width = f.binding->width;
            f.decimals = 0;  // N fields hold whole numbers
        } else {
            f.int_width = 10;
            if (settings.fixed_on) {
                f.decimals = settings.str_decimals;
            } else {
                // As many decimals as the value shows, so an untouched
                // value survives the round trip.
                char text[300];
                double v = number_value(f);
                format_real(text, v, 10, -1);
                const char* dot = std::strchr(text, '.');
                f.decimals = dot ? static_cast<uint16_t>(std::strlen(dot + 1)) : 0;
                if (v == 0.0) f.decimals = 0;
            }
        }
        uint16_t iw = std::min<uint16_t>(f.int_width, kMaxData);
        f.decimals = std::min<uint16_t>(f.decimals, static_cast<uint16_t>(kMaxData - iw - 1));
        std::memset(tmpl, '9', iw);
        tl = iw;
        if (f.decimals > 0) {
            tmpl[tl++] = '.';
            std::memset(tmpl + tl, '9', f.decimals);
            tl = static_cast<uint16_t>(tl + f.decimals);
        }
    }
    f.data_length = tl;
    set_template(f, tmpl, tl);
    Picture window = pic;
    window.template_length = tl;
    set_display_width(f, window);
    number_load(f);
}

void number_store(GetField& f) {
    // Untouched: the variable as it is (no rounding through the picture).
    if ((f.flags & kGetChanged) == 0) {
        std::memcpy(f.conversion, f.variable, f.stored_size);
        return;
    }
    char text[260];
    uint16_t n = 0;
    for (uint16_t i = 0; i < f.data_length; ++i) {
        if (is_edit_at(f, i)) text[n++] = f.edit[i];
        else if (f.tmpl[i] == '.') text[n++] = '.';
    }
    text[n] = '\0';
    // Interior blanks (a sign typed apart from its digits) do not end the
    // number.
    char packed[260];
    uint16_t m = 0;
    for (uint16_t i = 0; i < n; ++i)
        if (text[i] != ' ') packed[m++] = text[i];
    packed[m] = '\0';
    double v = 0.0;
    val_real(v, packed);
    if (f.type_code == kGetNumberReal) {
        std::memcpy(f.conversion, &v, sizeof v);
    } else {
        double r = std::round(v);
        if (!(r >= -2147483648.0)) r = -2147483648.0;
        if (r > 2147483647.0) r = 2147483647.0;
        int32_t i = static_cast<int32_t>(r);
        std::memcpy(f.conversion, &i, sizeof i);
    }
}

// After a store the number is shown as the picture formats it.
void number_exit(GetField& f) {
    number_load(f);
    show_get_field(f);
}

// --- memo -------------------------------------------------------------------

int reject_all(GetField&, uint8_t) { return -1; }
int reject_all_positions(GetField&, uint8_t, uint8_t) { return -1; }

void memo_load(GetField& f) {
    std::memcpy(f.edit, "memo", 5);
}

void memo_setup(GetField& f, const GetOptions&) {
    std::memset(f.functions, kFunctionAbsent, sizeof f.functions);
    f.data_length = 4;
    f.display_width = 4;
    uint8_t none = kNoTemplate;
    set_template(f, &none, 0);
    memo_load(f);
}

void memo_store(GetField& f) {
    std::memcpy(f.conversion, f.variable, std::min<uint16_t>(f.stored_size, sizeof f.conversion));
}

const GetTypeRoutines kCharRoutines = {char_key_filter, char_template_check, char_display_filter,
                                       char_display_template, char_store, nothing_on_exit,
                                       char_setup, char_load};
const GetTypeRoutines kDateRoutines = {date_key_filter, date_template_check, show_as_is,
                                       show_template_as_is, date_store, nothing_on_exit,
                                       date_setup, date_load};
const GetTypeRoutines kNumberRoutines = {number_key_filter, number_template_check,
                                         number_display_filter, show_template_as_is,
                                         number_store, number_exit, number_setup, number_load};
const GetTypeRoutines kMemoRoutines = {reject_all, reject_all_positions, show_as_is,
                                       show_template_as_is, memo_store, nothing_on_exit,
                                       memo_setup, memo_load};

}  // namespace

const GetTypeRoutines* routines_for(uint16_t type_code) {
    if (type_code >= kGetNumberField) return &kNumberRoutines;
    switch (type_code) {
    case kGetMemo: return &kMemoRoutines;
    case kGetDate: return &kDateRoutines;
    default: return &kCharRoutines;
    }
}

}  // namespace zam
