#include "runtime/report/text_part.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zam {
namespace {

// All parts of a text under a limit, as "part|" per line; "+" marks a part
// after which more text follows.
std::string parts(const char* text, std::uint32_t limit) {
  std::string out;
  std::size_t pos = 0;
  for (int guard = 0; guard < 50; ++guard) {
    TextPart p = next_text_part(text, pos, limit);
    out += std::string(p.start, p.length) + (p.more ? "+|" : "|");
    if (!p.more) break;
  }
  return out;
}

TEST(TextPart, LinesBreakAfterTheLastBlankThatFitsAndAtSemicolons) {
  struct Case {
    const char* text;
    std::uint32_t limit;
    const char* parts;
  } cases[] = {
      {"Hallo", 10, "Hallo|"},
      {"", 10, "|"},
      {"Hallo Welt", 10, "Hallo Welt|"},          // exactly the limit, NUL follows
      {"Hallo Welt!", 10, "Hallo +|Welt!|"},     // the blank belongs to the part
      {"Hallo    Welt", 8, "Hallo   +|Welt|"},   // blanks after the break are skipped
      {"Hallo Welt   ", 10, "Hallo +|Welt   |"},  // a blank after the limit still breaks at the last blank
      {"Donaudampfschiff", 6, "Donaud+|ampfsc+|hiff|"},  // a long word is cut
      {"AB;CD", 10, "AB+|CD|"},
      {"AB;CD", 2, "AB+|CD|"},                    // ";" right at the limit
      {"AB;", 10, "AB+||"},                       // a final ";" gives an empty line
      {";", 5, "+||"},
      {"ABC DE;F", 5, "ABC +|DE+|F|"},
      {"ABC   ;F", 4, "ABC +|F|"},                // ";" after the skipped blanks
      {"Ein langer Text ohne Ende", 0, "Ein langer Text ohne Ende|"},  // no limit
      {"a;b;c", 0, "a+|b+|c|"},
      {"     ", 2, "  |"},                        // blanks only: the rest is skipped
  };
  for (const Case& c : cases) EXPECT_EQ(parts(c.text, c.limit), c.parts) << c.text << " / " << c.limit;
}

}  // namespace
}  // namespace zam
