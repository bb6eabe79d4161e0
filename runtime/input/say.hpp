#pragma once
// @ ... SAY: formatted output of a value at the console cursor.
//
// say_at(value, picture, functions, length)
//   Character SAY.  Functions ! and R (from `functions` and from a picture
//   starting with "@"); template as described in picture.hpp.
//   Display width: the S width (not more than the template length when there
//   is a template), else the template length, else `length`, else the
//   value's length.  Data length: template length, else `length`, else the
//   value's length; the value is padded with blanks to it.  Literals are
//   merged (R inserts them, without R they replace value characters); ! then
//   upper-cases a-z and ä ö ü.  The characters are written from the console
//   cursor in standard_color, one per display position (template ! shows
//   upper case, other edit positions and FFh show the character, literals
//   show themselves).  The console cursor ends after the last character.
//   With settings.device_is_printer each character goes to
//   printer_out_hook instead and the screen is not touched.
//   Absent arguments: nullptr for strings, -1 for the length.
//
// say_number(value, picture, functions, width, decimals)
//   Numeric SAY.  Integer width and decimals: with fixed_on str_width and
//   str_decimals; else from the picture (template positions before the first
//   "." and after it), without a picture 10 and automatic decimals.
//   format_real builds the text.  Field width: `width` (plus decimals + 1
//   when decimals are given), else the template length, else max(10, text
//   length).  The text, leading blanks removed, is right-justified; too long
//   gives asterisks over the whole field.  Functions B (left), Z (zero as
//   blanks, the point stays), ( (parentheses for negatives), X (" DB" for
//   negatives, minus blanked), C (" CR" after non-negatives).  Template "$"
//   and "*" turn leading blanks into "$" / "*", the point is aligned with the
//   template's ".", a template "," shows "," only between two digits (else a
//   blank), other literals show themselves.  Output as say_at; the
//   decimal-comma switch applies while the digits are written.
//   Absent arguments: nullptr, or -1 for width and decimals.
//
// Errors: none (bad pictures simply show what they describe).
#include <cstdint>

namespace zam {

void say_at(const char* value, const char* picture = nullptr, const char* functions = nullptr,
            int16_t length = -1);

void say_number(const double& value, const char* picture = nullptr,
                const char* functions = nullptr, int16_t width = -1, int16_t decimals = -1);

// The text say_number would write (the decimal comma applied), for tests and
// for the numeric GET's display.  `out` holds at least 300 bytes.
void format_say_number(char* out, const double& value, const char* picture,
                       const char* functions, int16_t width, int16_t decimals);

}  // namespace zam
