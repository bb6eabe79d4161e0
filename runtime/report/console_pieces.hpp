#pragma once
// Pieces of report and label lines, written through console_write
// (runtime/screen/console_write.hpp) so that SET CONSOLE, SET PRINT, SET
// ALTERNATE and TO FILE all receive the same bytes.
//
// A piece is built in a 256-byte line buffer before it is written; a piece
// longer than 255 characters (a wide margin, a long separator line, a wide
// column's padding) goes out as several consecutive console_write calls of
// at most 255 characters, so no length overruns the buffer.  Writing 0
// characters writes nothing.
// Errors: those of the receivers (a failing printer or file write).
#include <cstddef>

namespace zam {

// `count` copies of `c`.
void console_write_repeated(char c, std::size_t count);
// The `length` characters at `text` (NULs among them are not expected).
void console_write_span(const char* text, std::size_t length);
// The `length` characters at `text`, then blanks up to `width` when the
// part is shorter (a longer part is written whole, never cut).
void console_write_padded(const char* text, std::size_t length, std::size_t width);

// The screen's string writer, whatever SET CONSOLE and SET PRINT say: the
// installed console driver's put_string, else console_put_string.
void screen_write(const char* text);

}  // namespace zam
