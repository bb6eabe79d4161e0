#pragma once
// Laying a formatted number onto a numeric template (numeric SAY and the
// numeric GET's display).
//
// Template positions: "." is the decimal point; "," a thousands mark;
// "9", "#", "$", "*" and the other edit letters are digit slots; every
// other character is a literal that shows itself.
//
// lay_number: `text` is format_real's result (leading blanks allowed, "."
// as the point).  Fraction characters fill the slots after the template's
// point from the left (missing ones as "0"), the integer part (sign
// included) fills the slots before it from the right; remaining slots are
// blanks, except that a "$" or "*" slot shows "$" / "*" for its leading
// blank.  A "," shows "," only between two digits, else a blank.  Writes
// `length` characters and a NUL into `out`.  Returns false when the integer
// part does not fit (the caller shows asterisks).
#include <cstdint>

namespace zam {

bool is_number_slot(uint8_t template_char);
// Digit slots before the template's first "." and after it.
void count_number_slots(const uint8_t* tmpl, uint16_t length, uint16_t& integer_slots,
                        uint16_t& decimal_slots);
bool lay_number(char* out, const char* text, const uint8_t* tmpl, uint16_t length);

}  // namespace zam
