#include "runtime/screen/key_codes.hpp"

#include <cstdio>

namespace zam {

namespace {
// Scan codes of the letter keys a..z.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
}  // namespace

uint16_t alt_letter_key(uint8_t letter) {
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<uint8_t>(letter + 32);
    if (letter < 'a' || letter > 'z') return 0;
    return static_cast<uint16_t>(0x8000 | kLetterScan[letter - 'a']);
}

const char* key_name(uint16_t key) {
    if ((key & 0x8000) == 0) {
        switch (key) {
            case 0x08: return "Backspace";
            case 0x09: return "Tab";
            case 0x0D: return "Enter";
            case 0x1B: return "Esc";
            case 0x20: return "Space";
            default: break;
        }
        static char ctrl[8];
        if (key >= 1 && key <= 26) {
            std::snprintf(ctrl, sizeof ctrl, "Ctrl-%c", 'A' + key - 1);
            return ctrl;
        }
        return "";
    }
    const uint8_t scan = static_cast<uint8_t>(key);
    struct Named { uint8_t scan; const char* name; };
    static const Named names[] = {
        {0x03, "Ctrl-2"},      {0x0E, "Alt-Backspace"}, {0x0F, "Shift-Tab"},
        {0x1C, "Alt-Enter"},   {0x47, "Home"},          {0x48, "Up"},
        {0x49, "PgUp"},        {0x4B, "Left"},          {0x4D, "Right"},
        {0x4F, "End"},         {0x50, "Down"},          {0x51, "PgDn"},
        {0x52, "Ins"},         {0x53, "Del"},           {0x73, "Ctrl-Left"},
        {0x74, "Ctrl-Right"},  {0x75, "Ctrl-End"},      {0x76, "Ctrl-PgDn"},
        {0x77, "Ctrl-Home"},   {0x84, "Ctrl-PgUp"},     {0x85, "F11"},
        {0x86, "F12"},         {0x87, "Shift-F11"},     {0x88, "Shift-F12"},
        {0x89, "Ctrl-F11"},    {0x8A, "Ctrl-F12"},      {0x8B, "Alt-F11"},
        {0x8C, "Alt-F12"},     {0x8D, "Ctrl-Up"},       {0x91, "Ctrl-Down"},
        {0x92, "Ctrl-Ins"},    {0x93, "Ctrl-Del"},      {0x97, "Alt-Home"},
        {0x98, "Alt-Up"},      {0x99, "Alt-PgUp"},      {0x9B, "Alt-Left"},
        {0x9D, "Alt-Right"},   {0x9F, "Alt-End"},       {0xA0, "Alt-Down"},
        {0xA1, "Alt-PgDn"},    {0xA2, "Alt-Ins"},       {0xA3, "Alt-Del"},
        {0xA5, "Alt-Tab"},
    };
    for (const auto& n : names)
        if (n.scan == scan) return n.name;
    static char buf[16];
    if (scan >= 0x3B && scan <= 0x44) std::snprintf(buf, sizeof buf, "F%d", scan - 0x3A);
    else if (scan >= 0x54 && scan <= 0x5D) std::snprintf(buf, sizeof buf, "Shift-F%d", scan - 0x53);
    else if (scan >= 0x5E && scan <= 0x67) std::snprintf(buf, sizeof buf, "Ctrl-F%d", scan - 0x5D);
    else if (scan >= 0x68 && scan <= 0x71) std::snprintf(buf, sizeof buf, "Alt-F%d", scan - 0x67);
    else if (scan >= 0x78 && scan <= 0x80) std::snprintf(buf, sizeof buf, "Alt-%d", scan - 0x77);
    else if (scan == 0x81) std::snprintf(buf, sizeof buf, "Alt-0");
    else if (scan == 0x82) std::snprintf(buf, sizeof buf, "Alt--");
    else if (scan == 0x83) std::snprintf(buf, sizeof buf, "Alt-=");
    else {
        for (int i = 0; i < 26; ++i)
            if (kLetterScan[i] == scan) {
                std::snprintf(buf, sizeof buf, "Alt-%c", 'A' + i);
                return buf;
            }
        return "";
    }
    return buf;
}

}  // namespace zam
