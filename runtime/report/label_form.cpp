// LABEL FORM.  No state outlives a call except the default form; the row
// lives in the work buffer (or a larger fixed block) only during one call.
// Row loop: fill the line buffers with blanks -> place the labels of up to
// labels_across records -> print the row -> next record, until the scope
// ends (found_flag not 1, or end of file after a full row).
#include "runtime/report/label_form.hpp"

#include <cstring>

#include "runtime/core/arena.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/report/console_pieces.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/echo_channel.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/table/locate.hpp"
#include "runtime/table/navigation.hpp"

namespace zam {

namespace {

const LabelForm* default_form = nullptr;

// Bytes for one row: the work buffer when they fit (the usual case), else a
// fixed arena block, so a wide or tall definition cannot overrun it.
class RowSpace {
 public:
  explicit RowSpace(std::size_t bytes) {
    if (bytes <= work_buffer_bytes) {
      data_ = reinterpret_cast<char*>(work_buffer());
      return;
    }
    ArenaGrant grant = alloc_fixed(paragraphs_for(bytes));
    segment_ = grant.segment;
    data_ = static_cast<char*>(grant.data);
  }
  ~RowSpace() {
    if (segment_ != 0) mem_free(segment_);
  }
  RowSpace(const RowSpace&) = delete;
  RowSpace& operator=(const RowSpace&) = delete;
  char* data() const { return data_; }

 private:
  char* data_ = nullptr;
  std::uint32_t segment_ = 0;
};

struct Geometry {
  std::size_t across;  // labels per row, at least 1
  std::size_t stride;  // label_width + label_gap
  std::size_t length;  // L: characters of a line and its NUL
};

Geometry geometry_of(const LabelForm& f) {
  Geometry g;
  g.across = f.labels_across == 0 ? 1 : f.labels_across;
  g.stride = std::size_t(f.label_width) + f.label_gap;
  g.length = g.stride * g.across + 1;
  return g;
}

const LabelForm* form_or_default(const LabelForm* form) {
  const LabelForm* f = form != nullptr ? form : default_form;
  if (f == nullptr) runtime_error(270);
  return f;
}

void print_sample_row(const LabelForm& f) {
  Geometry g = geometry_of(f);
  std::size_t line = std::size_t(f.label_margin) + g.stride * g.across + 2;
  std::size_t bytes = line * f.label_lines + 2 * std::size_t(f.label_spacing) + 1;
  RowSpace space(bytes);
  char* p = space.data();
  if (p == nullptr) return;
  for (std::uint16_t n = 0; n < f.label_lines; ++n) {
    std::memset(p, ' ', f.label_margin);
    p += f.label_margin;
    for (std::size_t k = 0; k < g.across; ++k) {
      std::memset(p, 'X', f.label_width);
      p += f.label_width;
      std::memset(p, ' ', f.label_gap);
      p += f.label_gap;
    }
    *p++ = '\r';
    *p++ = '\n';
  }
  for (std::uint16_t n = 0; n < f.label_spacing; ++n) {
    *p++ = '\r';
    *p++ = '\n';
  }
  *p = '\0';
  if (p != space.data()) console_write(space.data());
}

bool is_key(std::uint16_t key, char letter) {
  return key == static_cast<std::uint8_t>(letter) || key == static_cast<std::uint8_t>(letter + ('a' - 'A'));
}

void sample_loop(const LabelForm& f) {
  for (;;) {
    print_sample_row(f);
    screen_write("\r\nNoch mehr Muster ausgeben (J/N)? ");
    for (;;) {
      flush_keys();
      std::uint16_t key = wait_key();
      if (is_key(key, 'J')) {
        screen_write("Ja\r\n");
        break;
      }
      if (is_key(key, 'N')) {
        screen_write("Nein\r\n");
        return;
      }
    }
  }
}

void print_row(const LabelForm& f, const char* lines, std::size_t length) {
  for (std::uint16_t n = 0; n < f.label_lines; ++n) {
    console_write_repeated(' ', f.label_margin);
    const char* line = lines + n * length;
    if (line[0] != '\0') console_write(line);
    console_write("\r\n");
  }
  for (std::uint16_t n = 0; n < f.label_spacing; ++n) console_write("\r\n");
}

void print_labels(const LabelForm& f, TableDef& table) {
  Geometry g = geometry_of(f);
  constexpr std::size_t kText = 256;
  RowSpace space(std::size_t(f.label_lines) * g.length + kText);
  char* lines = space.data();
  if (lines == nullptr) return;
  char* text = lines + std::size_t(f.label_lines) * g.length;
  for (;;) {
    for (std::uint16_t n = 0; n < f.label_lines; ++n) {
      char* line = lines + n * g.length;
      std::memset(line, ' ', g.length - 1);
      line[g.length - 1] = '\0';
    }
    for (std::size_t k = 0;;) {
      for (std::uint16_t n = 1; n <= f.label_lines; ++n) {
        text[0] = '\0';
        if (f.line_fn != nullptr) f.line_fn(text, n);
        text[kText - 1] = '\0';
        std::size_t len = std::strlen(text);
        if (len > f.label_width) len = f.label_width;
        std::memcpy(lines + (n - 1) * g.length + k * g.stride, text, len);
      }
      ++k;
      if (k >= g.across) break;
      continue_search(table);
      if (settings.found_flag != 1) {
        print_row(f, lines, g.length);
        return;
      }
    }
    print_row(f, lines, g.length);
    continue_search(table);
    if (eof(&table) == 1 || settings.found_flag != 1) return;
  }
}

struct ChannelCleanup {
  bool to_file;
  ~ChannelCleanup() {
    if (to_file) echo_close(2);
  }
};

}  // namespace

void set_label_form(const LabelForm& form) { default_form = &form; }

void label_sample(const LabelForm* form) {
  const LabelForm* f = form_or_default(form);
  if (f != nullptr) print_sample_row(*f);
}

void label_form(const char* file_name, std::int16_t sample, const LabelForm* form, TableDef& table) {
  const LabelForm* f = form_or_default(form);
  if (f == nullptr) return;
  if (file_name != nullptr) echo_open(2, 0, file_name);
  ChannelCleanup cleanup{file_name != nullptr};
  if (sample == 1) sample_loop(*f);
  print_labels(*f, table);
}

}  // namespace zam
