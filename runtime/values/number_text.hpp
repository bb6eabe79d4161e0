#pragma once
// Conversions between numbers and text: VAL, integer printing, STR and the
// fixed-point formatting under which SAY and GET show numbers.
//
// Results go to a caller's 256-byte buffer (the first argument).  Nothing
// here raises an error: integer printing with a width reports overflow as
// its result, format_real shows asterisks.
#include <cstdint>

namespace zam {

// VAL(): the real that `text` denotes.  Blanks and tabs are skipped; "0x" or
// "0X" then reads a hexadecimal integer as val_int with size 4 does.
// Otherwise: optional "-" or "+" (blanks and tabs may follow), digits,
// optionally "." or "," as the decimal mark and more digits (at most 18
// after the mark count, later ones are read and ignored), optionally blanks,
// "e" or "E", optional blanks, an optional sign with optional blanks after
// it, and exponent digits.  Reading stops at the first character that does
// not fit; text without digits gives 0.  The decimal value is converted
// exactly and rounded as the real arithmetic rounds (real_arithmetic.hpp),
// with the full IEEE exponent range (beyond it +-infinity or 0).
void val_real(double& result, const char* text);

// Text to integer: leading blanks (not tabs) are skipped; "0x"/"0X" selects
// base 16 with the digits 0-9 and lower-case a-f only (an upper-case letter
// ends the number), otherwise base 10; then an optional "+" or "-" and
// digits, accumulated in 32 bits (overflow wraps).  No digits give 0.
// Returns the value as 16 bits (sign-extended) for sizes 1 and 2, as 32 bits
// for size 4; when `result` is given, stores its low `size` bytes there,
// least significant first.  Sizes other than 1, 2, 4 count as 2.
std::int32_t val_int(const char* text, void* result = nullptr, int size = 2);

// Decimal text of a 16-bit (int_to_string) or 32-bit (long_to_string)
// value; `is_signed` reads it as two's complement, else unsigned; negative
// values get a leading "-".  Without a width (-1) the text is the sign and
// digits.  With a width (0 to 255) the text is right-justified in exactly
// width characters; when it needs more, nothing is written and the result
// is false.  Returns true when written.
bool int_to_string(char* out, std::uint16_t value, bool is_signed, int width = -1);
bool long_to_string(char* out, std::uint32_t value, bool is_signed, int width = -1);
// By-reference forms of the same.
inline bool int_to_string_ref(char* out, const std::uint16_t* value, bool is_signed, int width = -1) {
    return int_to_string(out, *value, is_signed, width);
}
inline bool long_to_string_ref(char* out, const std::uint32_t* value, bool is_signed, int width = -1) {
    return long_to_string(out, *value, is_signed, width);
}

// The digit string of a real: for 0 sixteen "0" and exponent 0; otherwise
// an optional "-" and 15 decimal digits of the exact value, rounded half up
// at the sixteenth significant digit, NUL-terminated.  Returns the decimal
// exponent e: for magnitudes of 1 and more the number of digits before the
// point; below 1, minus one minus the number of zeros between the point and
// the first significant digit (0.05 gives -2).  (Rounding up may carry into
// a new digit: 9.999999999999999 gives "100000000000000", e = 2.)
// Non-finite values give "" and exponent 0.
int real_to_digits(char* out, const double& value);

// Fixed-point text (STR machinery, SAY/GET numbers).  `width` is the width
// of the integer part (sign included), -1 = settings.str_width; `decimals`
// -1 = settings.str_decimals when settings.fixed_on is 1, else automatic.
//  - The integer digits (with "-" for negatives) are right-justified in the
//    integer width; zero shows as "0".  When they do not fit, the result is
//    asterisks: width, plus decimals + 1 when decimals > 0.
//  - Decimals 0: no point.  Fixed decimals: "." and that many digits; when
//    only zeros follow the digits used, or four or more zeros stand before
//    the next non-zero digit, the remaining places are "0" (binary noise far
//    out is not shown); then the last place is rounded half up by the next
//    unused digit, the carry running left over the point (a leading blank
//    becomes "1", a "-" moves one place left; with no room left the result
//    is asterisks).  Decimals 0 round the last integer digit the same way.
//  - Automatic decimals: 0 gives "0.0"; an integral value gets no point;
//    otherwise "." and digits while a non-zero digit follows with at most
//    three zeros before it (so 1.00001 shows as "1.").
//  - Magnitudes below 1: "0" or "-0" right-justified (width 1 holds only "-"
//    for negatives, width 0 nothing); then for fixed decimals "." and the
//    leading zeros and significant digits up to the decimals, truncated, not
//    rounded; for automatic decimals up to the last non-zero digit; for
//    decimals 0 nothing more (no point either, so the text keeps its width).
//  - Non-finite values show asterisks.
// The result never exceeds 255 characters (widths are clipped).
void format_real(char* out, const double& value, int width = -1, int decimals = -1);

// STR(value, width, decimals), width counting every character (at most 255;
// -1 = 10), decimals -1 = 0.  Width not greater than decimals gives "".  With
// decimals the integer width is width - decimals - 1; when width - 1 equals
// the decimals, the decimals drop by one first (STR(5,2,1) = " 5").  Then
// format_real and swap_decimal_marks.
void str(char* out, const double& value, int width = -1, int decimals = -1);

}  // namespace zam
