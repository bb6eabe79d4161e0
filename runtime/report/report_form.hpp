#pragma once
// REPORT FORM: a columnar report over the records of a table.
//
// A translated program declares its report as a static ReportForm whose
// texts come from routines of the program; each routine writes its text,
// NUL-terminated and at most 255 characters, into the 256-byte buffer it is
// handed (after fetching the fields it needs):
//
//   void title(char* b)      { std::strcpy(b, "Telefonliste"); }
//   void name_head(char* b)  { std::strcpy(b, "NAME"); }
//   void name_value(char* b) { zam::fetch_fields({&fname, &lname}); ... }
//   void sum_value(char* b)  { zam::report_store_real(b, amount_as_real); }
//   zam::ReportForm phone_list{
//       .title_fn = title, .page_width = 80, .plain = 1, .page_lines = 60,
//       .columns = {{name_head, name_value, 50, 0, 0, zam::kTypeCodeChar}, ...}};
//
// The program chooses the records as LOCATE does: it positions the table
// on the first record and installs a continuation (set_continuation or a
// LocateSearch, runtime/table/locate.hpp).  report_form prints the current
// record, then advances with continue_search while settings.found_flag is 1;
// the current record is always printed, found_flag is tested only after the
// first continue_search.
//
// Output, every byte through console_write (screen, printer, alternate file
// as the SET switches say; TO FILE adds echo channel 2 while it runs):
//   - unless NOEJECT, a form feed first; then the page heading: "Seite Nr. "
//     and the page number right-aligned in 5 places, the run date, the title
//     broken into lines of at most |page_width - 30| characters each centred
//     in page_width and followed by one more line end, the column headings
//     (each heading line begins with a line end; several lines where a
//     heading wraps or holds ";"), a separator line of "-";
//   - per record: group and subgroup breaks (subtotals "** Zwischensumme **"
//     and "* Untersumme *" of the level that ends, captions "** " and "* "
//     with the caption text and the key), then the detail entry, its columns
//     wrapped after the last blank that fits the column and at every ";"
//     (text_part.hpp); numeric columns right-aligned; total columns summed
//     and shown by format_real; an empty line after it with double_space;
//   - at the end the open levels' subtotals, a separator line and, when a
//     column is a total column, "*** Summe ***" with the grand totals.
//     No line end follows the last line.
//   Every line starts with left_margin blanks, captions one column further
//   left.  A line end beyond page_lines writes a form feed and, unless
//   PLAIN, the page heading with the next page number; then one line end.
//   The page heading itself is never broken by a page end, and the line end
//   after a page break never starts another, so a page_lines value smaller
//   than the heading still ends (each line then stands on a page of its own).
//
// Effective switches: form OR argument OR settings (report_settings.hpp),
// 16-bit ORs; a switch is on only when the result equals 1 (an absent flag
// argument, -1, therefore switches it off).  double_space comes from the
// form alone.
//
// Memory: a work block (alloc_fixed) for the duration of the report holds
// per column a 256-byte content and heading buffer and its positions, the
// three total arrays, the title buffer and four key buffers.
//
// Errors: 299 no form and no default form (nothing is written); 273 no room
// for the work block; 304 at the first line when the TO FILE file could not
// be opened; the receivers' errors (printer, file writes); 261 through
// continue_search when the table is closed.  On any way out the TO FILE
// channel is closed and the work block given back.
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/table/table_def.hpp"

namespace zam {

// Writes a text (or a total column's real) into the 256-byte buffer.
using ReportTextFn = void (*)(char* buffer);

// One group level.  The level is used when key_fn is set: a break is a
// change of its key text.
struct ReportGroup {
  ReportTextFn caption_fn = nullptr;  // null: no caption text
  ReportTextFn key_fn = nullptr;      // null: the form has no such level
};

struct ReportColumn {
  ReportTextFn heading_fn = nullptr;  // null: empty heading
  // The column's text for the current record, or for a total column its
  // value as an 8-byte real at the start of the buffer (report_store_real).
  // Null: an empty text (0 for a total column).
  ReportTextFn content_fn = nullptr;
  std::uint16_t col_width = 0;        // characters; 0 = a line part without limit
  std::uint16_t col_decimals = 0;     // decimals of a total column
  std::uint16_t is_total = 0;         // 1: numeric column whose values are summed
  std::uint16_t type_code = 4;        // 4 character, 5 date, 7 and above numeric (right-aligned)
};

struct ReportForm {
  ReportTextFn title_fn = nullptr;    // null: no title
  std::uint16_t page_width = 80;      // title lines are centred within it
  std::uint16_t plain = 0;            // 1: page heading on the first page only
  std::uint16_t left_margin = 0;      // blanks at the start of every line
  std::uint16_t double_space = 0;     // 1: an empty line after every detail entry
  std::uint16_t page_lines = 58;      // lines per page
  std::uint16_t summary = 0;          // 1: no detail entries
  ReportGroup group{};                // first level
  ReportGroup subgroup{};             // second level; looked at only with a first level
  std::vector<ReportColumn> columns{};
};

// How a total column's content_fn hands over its value.
inline void report_store_real(char* buffer, double value) { std::memcpy(buffer, &value, sizeof value); }

// REPORT FORM [form] [HEADING heading] [TO FILE file_name] [SUMMARY] [PLAIN]
// [NOEJECT].  Null references are absent arguments; a null form takes the
// default form.  The TO FILE file gets the default extension "TXT" and is
// created or emptied.
void report_form(std::int16_t plain, const char* heading, std::int16_t noeject, const char* file_name,
                 std::int16_t summary, const ReportForm* form, TableDef& table);

// Remembers the default form of report_form calls without a form; it stays
// set until the next call (the form must outlive its use).
void set_report_form(const ReportForm& form);

}  // namespace zam
