#pragma once
// Character values and the string functions of compiled programs.
//
// A character value is a NUL-terminated byte string in code page 437 of at
// most 255 characters; the value never contains NUL.  Every operation that
// produces one writes it into a caller's buffer of (at least) 256 bytes,
// given first; the runtime never allocates character values.
//
// The result buffer may be the very buffer of a source (s = TRIM(s),
// s = s + t, s = t + s): every operation here reads its sources before it
// writes or copies them out of the way.  Other partial overlaps of result
// and source are not supported.
//
// Counts are clipped as each entry says; only concat reports an error.
#include <cstdint>

namespace zam {

// Size of every buffer that receives a character value.
inline constexpr int kCharBufferSize = 256;
// Longest character value.
inline constexpr int kMaxCharValue = 255;
// Longest result of concat and left.
inline constexpr int kMaxConcat = 254;

// left + right.  A total of 255 characters or more keeps the first 254 and
// then raises runtime error 303 (so a 255-character left value and an empty
// right one raise it too).
void concat(char* out, const char* left, const char* right);

// The relational operators: <0, 0, >0.  Bytes compare as unsigned numbers
// (no collating sequence).  When the right value ends first: EXACT off,
// equal (every value equals "" and its own beginnings); EXACT on, equal when
// the rest of the left is blanks, else greater.  When the left value ends
// first: an empty left is always less; otherwise EXACT off less, EXACT on
// equal when the rest of the right is blanks, else less.
// EXACT is settings.exact_on.
int compare_strings(const char* left, const char* right);

// The $ operator: 1 when needle occurs in haystack (byte-exact), else 0.
// An empty needle is never found; an empty haystack holds nothing.
int contains(const char* needle, const char* haystack);

// UPPER(): a-z and the three German pairs ä/Ä ö/Ö ü/Ü (84h/8Eh, 94h/99h,
// 81h/9Ah); ß, é and everything else stay.
void upper(char* out, const char* source);
// The byte upper() makes of one byte.
std::uint8_t upper_char(std::uint8_t c);

// LTRIM(): without leading blanks and tabs.
void ltrim(char* out, const char* source);
// TRIM()/RTRIM(): without trailing blanks (a trailing tab stays).
void rtrim(char* out, const char* source);

// LEFT(): the first min(count, 254, length) characters; count 0 or less
// gives "".
void left(char* out, const char* source, int count);

// SUBSTR(): count characters from the 1-based position start, fewer when
// the source ends.  start 0 or less, or beyond the end, gives ""; count 0
// gives "".  A count left out (-1, or any negative count) copies to the end.
void substr(char* out, const char* source, int start, int count = -1);

// LEN(): number of characters.
int len(const char* source);

// SPACE(): count blanks; count 0 or less gives "", more than 255 gives 255.
void space(char* out, int count);

// REPLICATE(): source count times, whole copies only: when n x count would
// exceed 255 characters the count becomes 255 / n.  An empty source or a
// count of 0 or less gives "".
void replicate(char* out, const char* source, int count);

// CHR(): the one-character string of the low 8 bits of code (CHR(0) is "").
void chr(char* out, int code);

// CENTER(): width blanks with source copied at offset (width - length) / 2,
// or, when the source is not shorter than width, its first width
// characters.  Width 0 or less gives ""; widths above 255 count as 255.
void center(char* out, const char* source, int width);

// Pads the value in `buffer` in place: when it has fewer than width - 1
// characters, blanks are appended up to exactly width characters and a NUL
// after them.  A value of exactly width - 1 characters, or of width or more,
// stays as it is (the address book's index keys rely on this).  The buffer
// must hold width + 1 bytes; widths above 255 count as 255.
void pad_right(char* buffer, int width);

}  // namespace zam
