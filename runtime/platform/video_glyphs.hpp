#pragma once
// The glyphs the displays show for code page 437 bytes, and the way back
// for typed characters.  Forwards to the code page tables of the values
// layer so there is one table in the system.
#include <cstdint>
#include <string>

namespace zam {

// Unicode code point shown for a code page 437 byte (00h and 20h: blank;
// control codes as their glyphs: 18h-1Bh arrows, 01h smiley ...).
char32_t glyph_of(uint8_t cp437);
// Code page 437 byte of a typed character, 0 when it has none.
uint8_t cp437_of(char32_t cp);
// Append the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

}  // namespace zam
