#include "runtime/report/text_part.hpp"

namespace zam {

TextPart next_text_part(const char* text, std::size_t& position, std::uint32_t limit) {
  TextPart part;
  part.start = text + position;
  std::size_t copied = 0;
  for (;;) {
    char c = text[position];
    if (c == ';') {
      ++position;
      part.length = copied;
      part.more = true;
      return part;
    }
    if (c == '\0') {
      part.length = copied;
      return part;
    }
    ++copied;
    ++position;
    if (limit != 0 && copied == limit) break;
  }
  // The limit is reached: decide where this line's part ends.
  part.length = copied;
  char next = text[position];
  if (next == '\0') return part;
  if (next == ';') {
    ++position;
    part.more = true;
    return part;
  }
  part.more = true;
  for (std::size_t i = copied; i-- > 0;) {
    if (part.start[i] != ' ') continue;
    part.length = i + 1;
    position = static_cast<std::size_t>(part.start - text) + i + 1;
    while (text[position] == ' ') ++position;
    if (text[position] == '\0') {
      part.more = false;
    } else if (text[position] == ';') {
      ++position;
    }
    return part;
  }
  return part;
}

}  // namespace zam
