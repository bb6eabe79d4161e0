#include "runtime/report/console_pieces.hpp"

#include <cstring>

#include "runtime/screen/console_write.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {

namespace {
constexpr std::size_t kPiece = 255;
}

void console_write_repeated(char c, std::size_t count) {
  char buffer[kPiece + 1];
  while (count > 0) {
    std::size_t n = count < kPiece ? count : kPiece;
    std::memset(buffer, c, n);
    buffer[n] = '\0';
    console_write(buffer);
    count -= n;
  }
}

void console_write_span(const char* text, std::size_t length) {
  char buffer[kPiece + 1];
  while (length > 0) {
    std::size_t n = length < kPiece ? length : kPiece;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    console_write(buffer);
    text += n;
    length -= n;
  }
}

void console_write_padded(const char* text, std::size_t length, std::size_t width) {
  std::size_t total = length > width ? length : width;
  // One piece when it fits, as the line buffer would hold it.
  if (total <= kPiece) {
    char buffer[kPiece + 1];
    std::memcpy(buffer, text, length);
    std::memset(buffer + length, ' ', total - length);
    buffer[total] = '\0';
    if (total > 0) console_write(buffer);
    return;
  }
  console_write_span(text, length);
  if (width > length) console_write_repeated(' ', width - length);
}

void screen_write(const char* text) {
  if (console_driver.put_string != nullptr) {
    console_driver.put_string(text);
  } else {
    console_put_string(text);
  }
}

}  // namespace zam
