// Picture parsing: function letters and templates of SAY and GET.
#include "runtime/input/picture.hpp"

#include <cstring>

namespace zam {

namespace {

// Function number of a letter (already upper-cased), -1 for none.
int function_number(char letter) {
    switch (letter) {
    case 'C': return kFnCredit;
    case 'X': return kFnDebit;
    case '(': return kFnParens;
    case 'B': return kFnLeft;
    case 'Z': return kFnZeroBlank;
    case 'D': return kFnDateFormat;
    case 'E': return kFnDateEuro;
    case 'A': return kFnAlpha;
    case '!': return kFnUpper;
    case 'R': return kFnRaw;
    case 'K': return kFnClear;
    default: return -1;
    }
}

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool allowed_letter(const char* allowed, char letter) {
    return allowed != nullptr && std::strchr(allowed, letter) != nullptr;
}

// Reads function letters from `p` up to a blank or the end; returns where it
// stopped.
const char* read_functions(Picture& out, const char* p, const char* allowed) {
    while (*p != '\0' && *p != ' ') {
        char letter = fold(*p);
        if (letter == 'S' && allowed_letter(allowed, 'S')) {
            ++p;
            unsigned width = 0;
            bool any = false;
            while (*p >= '0' && *p <= '9') {
                any = true;
                if (width <= kMaxFieldPositions) width = width * 10 + static_cast<unsigned>(*p - '0');
                ++p;
            }
            if (any) {
                if (width > kMaxFieldPositions) width = kMaxFieldPositions;
                out.s_width = static_cast<uint16_t>(width);
            }
            continue;
        }
        int n = function_number(letter);
        if (n >= 0 && allowed_letter(allowed, letter)) out.functions[n] = kFunctionPresent;
        ++p;
    }
    return p;
}

}  // namespace

void parse_picture(Picture& out, const char* function_string, const char* picture,
                   const char* allowed) {
    std::memset(out.functions, kFunctionAbsent, sizeof out.functions);
    out.s_width = 0;
    out.template_length = 0;
    out.tmpl[0] = 0;

    if (function_string != nullptr) {
        const char* p = function_string;
        while (*p == ' ') ++p;
        if (*p == '@') ++p;
        read_functions(out, p, allowed);
    }
    if (picture == nullptr) return;

    const char* tmpl = picture;
    if (picture[0] == '@') {
        const char* stop = read_functions(out, picture + 1, allowed);
        tmpl = (*stop == ' ') ? stop + 1 : stop;
    }
    uint16_t n = 0;
    while (tmpl[n] != '\0' && n < kMaxFieldPositions) {
        out.tmpl[n] = static_cast<uint8_t>(tmpl[n]);
        ++n;
    }
    out.tmpl[n] = 0;
    out.template_length = n;
}

bool is_edit_position(uint8_t t) {
    switch (t) {
    case '!': case 'a': case 'A': case 'x': case 'X': case 'l': case 'L':
    case 'y': case 'Y': case '9': case '#': case ',':
        return true;
    default:
        return false;
    }
}

uint8_t upper_german(uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') return static_cast<uint8_t>(ch - 32);
    switch (ch) {
    case 0x84: return 0x8E;  // ä
    case 0x94: return 0x99;  // ö
    case 0x81: return 0x9A;  // ü
    default: return ch;
    }
}

uint8_t upper_ascii(uint8_t ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<uint8_t>(ch - 32) : ch;
}

bool is_field_letter(uint8_t ch) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) return true;
    switch (ch) {
    case 0x84: case 0x94: case 0x81: case 0xE1: case 0x8E: case 0x99: case 0x9A:
        return true;
    default:
        return false;
    }
}

void merge_literals(char* text, uint16_t data_length, const uint8_t* tmpl,
                    uint16_t template_length, bool raw) {
    for (uint16_t i = 0; i < template_length && i < data_length; ++i) {
        uint8_t t = tmpl[i];
        if (is_edit_position(t)) continue;
        if (raw) {
            // Insert: the value moves one place right, cut at the data length.
            std::memmove(text + i + 1, text + i, static_cast<size_t>(data_length - i - 1));
        }
        text[i] = static_cast<char>(t);
    }
    text[data_length] = '\0';
}

}  // namespace zam
