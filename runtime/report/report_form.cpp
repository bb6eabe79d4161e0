// REPORT FORM.
//
// One report at a time; its state is static (`run`).  States:
//   idle --report_form: form found, channel 2 opened, set_up--> running
//   running: page heading, then per record group_breaks / collect_columns /
//            detail_entry; new_line may insert a page break at any line end
//   running --end_of_report, or a runtime error unwinding--> idle
//            (RunCleanup closes channel 2 and gives the work block back)
// Invariants while running: the work block is allocated and `run` points
// into it; in_heading is true exactly while page_heading runs or a page
// break's own line end is written, and then new_line never breaks a page.
#include "runtime/report/report_form.hpp"

#include <cstdio>
#include <cstring>

#include "runtime/core/arena.hpp"
#include "runtime/core/gate.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/report/console_pieces.hpp"
#include "runtime/report/text_part.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/echo_channel.hpp"
#include "runtime/table/locate.hpp"
#include "runtime/values/date_value.hpp"
#include "runtime/values/number_text.hpp"
#include "runtime/values/real_arithmetic.hpp"

namespace zam {

namespace {

constexpr std::size_t kText = 256;

// Per column, inside the work block.
struct ColumnState {
  std::uint16_t content_pos;
  std::uint16_t heading_pos;
  std::uint16_t width;
};

struct ReportRun {
  const ReportForm* form = nullptr;
  const char* heading_text = nullptr;
  std::size_t columns = 0;
  std::uint32_t line_width = 0;
  std::uint32_t page = 1;
  std::uint32_t line_counter = 0;
  bool summary = false, plain = false, noeject = false, double_space = false;
  bool group_active = false, subgroup_active = false;
  bool has_totals = false;
  bool in_heading = false;
  std::uint32_t segment = 0;
  // The work block's parts.
  double* grand = nullptr;
  double* group_total = nullptr;
  double* subgroup_total = nullptr;
  char* content = nullptr;  // columns x 256
  char* heading = nullptr;  // columns x 256
  char* title = nullptr;
  char* group_key = nullptr;
  char* group_previous = nullptr;
  char* subgroup_key = nullptr;
  char* subgroup_previous = nullptr;
  ColumnState* state = nullptr;
};

const ReportForm* default_form = nullptr;
ReportRun run;
alignas(8) char line_buffer[kText];
// Room for a 10-character date (SET CENTURY ON) and its NUL.
char run_date[11];

const ReportColumn& column(std::size_t i) { return run.form->columns[i]; }
char* content_of(std::size_t i) { return run.content + i * kText; }
char* heading_of(std::size_t i) { return run.heading + i * kText; }

void put(const char* text) {
  if (text[0] != '\0') console_write(text);
}

void margin() { console_write_repeated(' ', run.form->left_margin); }

// Captions stand one column left of the margin.
void caption_margin() {
  std::uint16_t m = run.form->left_margin;
  console_write_repeated(' ', m == 0 ? 0 : m - 1);
}

void page_heading();

void new_line() {
  console_newline();
  ++run.line_counter;
  if (run.in_heading || run.line_counter <= run.form->page_lines) return;
  console_write("\f");
  run.line_counter = 1;
  run.in_heading = true;
  if (!run.plain) {
    ++run.page;
    page_heading();
  }
  new_line();
  run.in_heading = false;
}

void separator_line() {
  new_line();
  margin();
  console_write_repeated('-', run.line_width);
}

// Integer width of a total column's value under format_real.
int total_integer_width(const ReportColumn& c, bool in_totals_line) {
  int w = c.col_width;
  if (!in_totals_line || c.col_decimals != 0) w -= c.col_decimals + 1;
  // A column narrower than its decimals gets no integer places rather than
  // format_real's default width.
  return w < 0 ? 0 : w;
}

void totals_line(const double* totals) {
  new_line();
  margin();
  std::size_t k = 0;
  for (std::size_t i = 0; i < run.columns; ++i) {
    const ReportColumn& c = column(i);
    if (c.is_total == 1) {
      char text[kText];
      format_real(text, totals[k++], total_integer_width(c, true), c.col_decimals);
      put(text);
    } else {
      console_write_repeated(' ', c.col_width);
    }
    console_blank();
  }
}

void text_lines_of_columns(char* (*buffer_of)(std::size_t), std::uint16_t ColumnState::*pos) {
  bool more;
  do {
    new_line();
    margin();
    more = false;
    for (std::size_t i = 0; i < run.columns; ++i) {
      ColumnState& s = run.state[i];
      std::size_t p = s.*pos;
      TextPart part = next_text_part(buffer_of(i), p, s.width);
      s.*pos = static_cast<std::uint16_t>(p);
      console_write_padded(part.start, part.length, s.width);
      console_blank();
      more = more || part.more;
    }
  } while (more);
}

void page_heading() {
  bool was_in_heading = run.in_heading;
  run.in_heading = true;
  char number[16];
  std::snprintf(number, sizeof number, "%5lu", static_cast<unsigned long>(run.page));
  margin();
  console_write("Seite Nr. ");
  console_write(number);
  new_line();
  margin();
  put(run_date);
  new_line();

  bool has_title = true;
  if (run.heading_text != nullptr) {
    std::size_t n = std::strlen(run.heading_text);
    if (n > kText - 1) n = kText - 1;  // the title buffer holds 255 characters
    std::memcpy(run.title, run.heading_text, n);
    run.title[n] = '\0';
  } else if (run.form->title_fn != nullptr) {
    run.title[0] = '\0';
    run.form->title_fn(run.title);
    run.title[kText - 1] = '\0';
  } else {
    has_title = false;
  }
  if (has_title && run.title[0] != '\0') {
    int width = run.form->page_width;
    int limit = width - 30;
    if (limit < 0) limit = -limit;
    std::size_t pos = 0;
    TextPart part;
    do {
      margin();
      part = next_text_part(run.title, pos, static_cast<std::uint32_t>(limit));
      if (part.length < static_cast<std::size_t>(width)) {
        console_write_repeated(' ', (width - part.length) / 2);
      }
      console_write_span(part.start, part.length);
      new_line();
    } while (part.more);
    new_line();
  }

  for (std::size_t i = 0; i < run.columns; ++i) run.state[i].heading_pos = 0;
  text_lines_of_columns(heading_of, &ColumnState::heading_pos);
  separator_line();
  run.in_heading = was_in_heading;
}

void subtotal(bool group_level) {
  if (!run.has_totals) return;  // the level stays active
  double* totals = group_level ? run.group_total : run.subgroup_total;
  separator_line();
  new_line();
  caption_margin();
  console_write(group_level ? "** Zwischensumme **" : "* Untersumme *");
  totals_line(totals);
  for (std::size_t k = 0; k < run.columns; ++k) totals[k] = 0.0;
  (group_level ? run.group_active : run.subgroup_active) = false;
}

void caption(const char* prefix, const ReportGroup& level, const char* key) {
  new_line();
  new_line();
  caption_margin();
  console_write(prefix);
  if (level.caption_fn != nullptr) {
    line_buffer[0] = '\0';
    level.caption_fn(line_buffer);
    line_buffer[kText - 1] = '\0';
    put(line_buffer);
  }
  put(key);
}

void read_key(const ReportGroup& level, char* key) {
  key[0] = '\0';
  level.key_fn(key);
  key[kText - 1] = '\0';
}

void group_breaks() {
  const ReportGroup& group = run.form->group;
  if (group.key_fn == nullptr) return;
  read_key(group, run.group_key);
  if (!run.group_active || std::strcmp(run.group_key, run.group_previous) != 0) {
    if (run.group_active) {
      if (run.subgroup_active) subtotal(false);
      subtotal(true);
    }
    caption("** ", group, run.group_key);
    std::memcpy(run.group_previous, run.group_key, kText);
    run.group_active = true;
  }
  const ReportGroup& sub = run.form->subgroup;
  if (sub.key_fn == nullptr) return;
  read_key(sub, run.subgroup_key);
  if (run.subgroup_active && std::strcmp(run.subgroup_key, run.subgroup_previous) == 0) return;
  if (run.subgroup_active) subtotal(false);
  caption("* ", sub, run.subgroup_key);
  std::memcpy(run.subgroup_previous, run.subgroup_key, kText);
  run.subgroup_active = true;
}

void collect_columns() {
  std::size_t k = 0;
  for (std::size_t i = 0; i < run.columns; ++i) {
    const ReportColumn& c = column(i);
    std::memset(line_buffer, 0, sizeof line_buffer);
    if (c.content_fn != nullptr) c.content_fn(line_buffer);
    char text[kText];
    if (c.is_total == 1) {
      double value;
      std::memcpy(&value, line_buffer, sizeof value);
      real_add(run.grand[k], run.grand[k], value);
      real_add(run.group_total[k], run.group_total[k], value);
      real_add(run.subgroup_total[k], run.subgroup_total[k], value);
      ++k;
      format_real(text, value, total_integer_width(c, false), c.col_decimals);
    } else {
      line_buffer[kText - 1] = '\0';
      std::memcpy(text, line_buffer, kText);
    }
    std::size_t n = std::strlen(text);
    if (c.type_code >= kTypeCodeNumber) {
      // Right-aligned; the content buffer holds at most 255 characters.
      std::size_t width = c.col_width < kText - 1 ? c.col_width : kText - 1;
      if (n < width) {
        std::memmove(text + (width - n), text, n + 1);
        std::memset(text, ' ', width - n);
        n = width;
      }
    }
    std::size_t end = n;
    while (end > 0 && text[end - 1] == ' ') --end;
    if (end > 0) text[end] = '\0';  // blanks only keep all their blanks
    std::memcpy(content_of(i), text, kText);
    run.state[i].content_pos = 0;
  }
}

void print_record() {
  group_breaks();
  collect_columns();
  if (run.summary) return;
  for (std::size_t i = 0; i < run.columns; ++i) run.state[i].content_pos = 0;
  text_lines_of_columns(content_of, &ColumnState::content_pos);
  if (run.double_space) new_line();
}

// Lays the work block out: the reals first (paragraph-aligned), then the
// text buffers, then the column states.
void set_up(std::int16_t plain, std::int16_t noeject, std::int16_t summary) {
  const ReportForm& f = *run.form;
  run.columns = f.columns.size();
  run.line_width = 0;
  run.has_totals = false;
  for (const ReportColumn& c : f.columns) {
    run.line_width += c.col_width + 1u;
    if (c.is_total == 1) run.has_totals = true;
  }
  std::size_t n = run.columns;
  std::size_t bytes = 3 * n * sizeof(double) + 2 * n * kText + kText + 4 * kText + n * sizeof(ColumnState);
  ArenaGrant grant = alloc_fixed(static_cast<std::uint32_t>(bytes / paragraph_bytes + 1));
  if (grant.data == nullptr) return;
  run.segment = grant.segment;
  char* p = static_cast<char*>(grant.data);
  std::memset(p, 0, bytes);
  run.grand = reinterpret_cast<double*>(p);
  run.group_total = run.grand + n;
  run.subgroup_total = run.group_total + n;
  for (std::size_t k = 0; k < 3 * n; ++k) run.grand[k] = 0.0;
  p += 3 * n * sizeof(double);
  run.content = p;
  p += n * kText;
  run.heading = p;
  p += n * kText;
  run.title = p;
  p += kText;
  run.group_key = p;
  run.group_previous = p + kText;
  run.subgroup_key = p + 2 * kText;
  run.subgroup_previous = p + 3 * kText;
  p += 4 * kText;
  run.state = reinterpret_cast<ColumnState*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    const ReportColumn& c = f.columns[i];
    run.state[i] = ColumnState{0, 0, c.col_width};
    if (c.heading_fn != nullptr) {
      char* h = heading_of(i);
      c.heading_fn(h);
      h[kText - 1] = '\0';
    }
  }

  DosDate today = gate_call().get_date();
  DateValue date{today.day, today.month, today.year};
  char text[kText];
  date_to_text(text, date);
  std::size_t len = std::strlen(text);
  if (len > sizeof run_date - 1) len = sizeof run_date - 1;
  std::memcpy(run_date, text, len);
  run_date[len] = '\0';

  auto on = [](std::uint16_t v) { return v == 1; };
  run.summary = on(f.summary | static_cast<std::uint16_t>(summary) | settings.report_summary_on);
  run.plain = on(f.plain | static_cast<std::uint16_t>(plain) | settings.report_plain_on);
  run.noeject = on(static_cast<std::uint16_t>(noeject) | settings.report_noeject_on);
  run.double_space = on(f.double_space);
  run.group_active = run.subgroup_active = false;
}

// Closes what the report opened, also when a runtime error unwinds it.
struct RunCleanup {
  bool to_file;
  ~RunCleanup() {
    if (to_file) echo_close(2);
    if (run.segment != 0) mem_free(run.segment);
    run = ReportRun{};
  }
};

}  // namespace

void set_report_form(const ReportForm& form) { default_form = &form; }

void report_form(std::int16_t plain, const char* heading, std::int16_t noeject, const char* file_name,
                 std::int16_t summary, const ReportForm* form, TableDef& table) {
  const ReportForm* f = form != nullptr ? form : default_form;
  if (f == nullptr) {
    runtime_error(299);
    return;
  }
  if (file_name != nullptr) echo_open(2, 0, file_name);
  RunCleanup cleanup{file_name != nullptr};
  run = ReportRun{};
  run.form = f;
  run.heading_text = heading;
  set_up(plain, noeject, summary);
  if (run.segment == 0) return;

  if (!run.noeject) {
    run.line_counter = 1;
    console_write("\f");
  }
  page_heading();
  print_record();
  for (;;) {
    continue_search(table);
    if (settings.found_flag != 1) break;
    print_record();
  }

  if (run.subgroup_active) subtotal(false);
  if (run.group_active) subtotal(true);
  separator_line();
  if (run.has_totals) {
    new_line();
    caption_margin();
    console_write("*** Summe ***");
    totals_line(run.grand);
  }
}

}  // namespace zam
