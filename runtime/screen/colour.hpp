#pragma once
// Colour strings and the colour settings (SET COLOR TO).
//
// parse_color: "FG[/BG]" with names N B G BG R RB GR W (+ intensity,
// * blink), U (underline = 1), I (inverse = 70h), X (invisible = 00h).  A
// name is identified by the sum of the lower-cased codes of its first four
// characters, so letter order does not matter ("GB+/R" == "BG+/R" == 4Bh);
// a '+' in the background name counts nothing; an 'x' as the 2nd to 5th
// character of a name ends parsing with 00h; a blank between the
// foreground and the slash drops the background; a second '/' rejects.
// Result 0..255, or -1 when rejected (the string then counts as absent).
//
// set_color(standard, enhanced, border): each argument may be nullptr
// (absent); a rejected string counts as absent.  All three absent: 07h /
// 70h / border 0.  Otherwise each parsed value is stored; the border is set
// only when the third parsed.  Always current_color := standard_color.
// Errors: none.
#include <cstdint>

namespace zam {

int parse_color(const char* text);
void set_color(const char* standard, const char* enhanced = nullptr, const char* border = nullptr);
// Exchange standard_color and enhanced_color.
void swap_colors();

}  // namespace zam
