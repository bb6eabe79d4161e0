// Colour strings.  A name is identified by the sum of its first four
// character codes (lower-cased), not by comparing text: that is how the
// strings have always been read, so "GB+/R" keeps meaning "BG+/R".
#include "runtime/screen/colour.hpp"

#include "runtime/core/settings.hpp"
#include "runtime/platform/video_bios.hpp"

namespace zam {

namespace {

struct ColourName {
    const char* name;
    uint8_t value;
};

constexpr ColourName kNames[] = {
    {"n", 0x00},    {"b", 0x01},    {"g", 0x02},    {"bg", 0x03},   {"r", 0x04},
    {"rb", 0x05},   {"gr", 0x06},   {"w", 0x07},    {"n+", 0x08},   {"b+", 0x09},
    {"g+", 0x0A},   {"bg+", 0x0B},  {"r+", 0x0C},   {"rb+", 0x0D},  {"gr+", 0x0E},
    {"w+", 0x0F},   {"n*", 0x80},   {"b*", 0x81},   {"g*", 0x82},   {"bg*", 0x83},
    {"r*", 0x84},   {"rb*", 0x85},  {"gr*", 0x86},  {"w*", 0x87},   {"n+*", 0x88},
    {"b+*", 0x89},  {"g+*", 0x8A},  {"bg+*", 0x8B}, {"r+*", 0x8C},  {"rb+*", 0x8D},
    {"gr+*", 0x8E}, {"w+*", 0x8F},  {"u", 0x01},    {"u+", 0x09},   {"i", 0x70},
    {"x", 0x00},
};

constexpr int key_of(const char* s) {
    int k = 0;
    for (; *s; ++s) k += static_cast<unsigned char>(*s);
    return k;
}

// The value of a key, -1 when the table has none.
int lookup(int key) {
    for (const auto& n : kNames)
        if (key_of(n.name) == key) return n.value;
    return -1;
}

bool blank(char c) { return c == ' ' || c == '\t'; }
bool ends_name(char c) { return c == '/' || blank(c) || c == '\0'; }

unsigned char lower(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

enum class Name { ok, invisible };

// Reads one name starting at *p; leaves *p on the character that ended it.
Name read_name(const char*& p, bool background, int& key) {
    key = 0;
    int i = 0;
    while (!ends_name(*p)) {
        unsigned char c = lower(*p);
        if (i >= 1 && i <= 4 && c == 'x') return Name::invisible;
        if (i < 4 && !(background && c == '+')) key += c;
        ++i;
        ++p;
    }
    return Name::ok;
}

}  // namespace

int parse_color(const char* text) {
    if (text == nullptr) return -1;
    const char* p = text;
    while (blank(*p)) ++p;
    int key;
    if (read_name(p, false, key) == Name::invisible) return 0x00;
    int fg = lookup(key);
    if (fg < 0) return -1;
    if (*p != '/') return fg;  // blank or end: the rest is ignored
    ++p;
    while (blank(*p)) ++p;
    if (read_name(p, true, key) == Name::invisible) return 0x00;
    if (*p == '/') return -1;  // a second slash
    int bg = lookup(key);
    if (bg < 0) return -1;
    return (fg + (bg << 4)) & 0xFF;
}

void set_color(const char* standard, const char* enhanced, const char* border) {
    int s = parse_color(standard);
    int e = parse_color(enhanced);
    int b = parse_color(border);
    if (s < 0 && e < 0 && b < 0) {
        settings.standard_color = 0x07;
        settings.enhanced_color = 0x70;
        bios_set_border(0);
    } else {
        if (s >= 0) settings.standard_color = static_cast<uint8_t>(s);
        if (e >= 0) settings.enhanced_color = static_cast<uint8_t>(e);
        if (b >= 0) bios_set_border(static_cast<uint8_t>(b));
    }
    settings.current_color = settings.standard_color;
}

void swap_colors() {
    uint8_t t = settings.standard_color;
    settings.standard_color = settings.enhanced_color;
    settings.enhanced_color = t;
}

}  // namespace zam
