#pragma once
// The next part of a text for one printed line: how report titles, column
// headings and column contents are broken into lines.
//
// A text is zero-terminated (code page 437); `position` is an index into it
// that advances with every call.  With a limit w (0 = no limit):
//   - characters are copied from the position; a ";" ends the part (it is
//     consumed, more text follows); the NUL ends the part (not consumed, no
//     more text follows);
//   - after w copied characters: a following NUL means no more text; a
//     following ";" is consumed and more text follows; otherwise the part is
//     cut after the last blank among the copied characters (the blank
//     belongs to the part), blanks after it are skipped and a ";" there is
//     consumed; without such a blank the part is all w characters (a word
//     longer than the limit is cut).
// A part is never padded here; the caller pads it to its column width.
// Errors: none.
#include <cstddef>
#include <cstdint>

namespace zam {

struct TextPart {
  const char* start = nullptr;  // the part's first character, inside the text
  std::size_t length = 0;       // its length (at most the limit when one is set)
  bool more = false;            // more text follows for a later line
};

// The part at `position` of `text` under limit `limit`; advances `position`.
TextPart next_text_part(const char* text, std::size_t& position, std::uint32_t limit);

}  // namespace zam
