#pragma once
// LABEL FORM: address labels, several side by side.
//
// A translated program declares its label definition as a static LabelForm;
// the text of each label line comes from a routine of the program that
// writes line n (1 to label_lines) of the current record's label,
// NUL-terminated and at most 255 characters, into the buffer it is handed:
//
//   void address_line(char* b, std::uint16_t n) { ... }
//   zam::LabelForm address_labels{5, 55, 0, 1, 1, 1, address_line};
//
// Records are chosen as for reports (report_form.hpp): the current record's
// label is always printed; then continue_search advances while
// settings.found_flag is 1.
//
// Output, every piece through console_write (screen, printer, alternate
// file as the SET switches say; TO FILE adds echo channel 2 while it runs):
// a row of labels_across labels is built line by line (line buffers of
// stride x labels_across characters, stride = label_width + label_gap; a
// longer line text is cut to label_width, a shorter one padded with blanks,
// places of a last row without records stay blank); each line is written as
// label_margin blanks, the whole line buffer (trailing blanks included) and
// CR LF, each a separate console_write; after the row label_spacing line
// ends.
//
// SAMPLE: before the labels, rows of labels made of "X" (each row one
// console_write), each followed on the screen only (whatever SET CONSOLE and
// SET PRINT say) by CR LF "Noch mehr Muster ausgeben (J/N)? "; the keyboard
// is flushed and a key awaited: J or j writes "Ja" CR LF on the screen and
// prints another sample row, N or n writes "Nein" CR LF and ends the
// samples; any other key (extended keys included) is ignored.
//
// Memory: the row is built in the runtime's work buffer; a definition too
// large for it gets a fixed arena block for the duration of the call.
//
// Errors: 270 no form and no default form (nothing is written); 304 at the
// first line when the TO FILE file could not be opened; 273 when a row too
// large for the work buffer finds no room in the arena; the receivers'
// errors.  On any way out the TO FILE channel is closed.
#include <cstdint>

#include "runtime/table/table_def.hpp"

namespace zam {

// Writes line `line` (1-based) of the current record's label into `buffer`
// (256 bytes).
using LabelLineFn = void (*)(char* buffer, std::uint16_t line);

struct LabelForm {
  std::uint16_t label_lines = 0;    // lines per label
  std::uint16_t label_width = 0;    // characters per label line
  std::uint16_t label_margin = 0;   // blanks in front of every printed line
  std::uint16_t label_gap = 0;      // blanks after each label of a row
  std::uint16_t label_spacing = 0;  // empty lines after each row
  std::uint16_t labels_across = 1;  // labels side by side (0 counts as 1)
  LabelLineFn line_fn = nullptr;    // null: every line empty
};

// LABEL FORM [form] [TO FILE file_name] [SAMPLE].  Null references are
// absent arguments; a null form takes the default form; sample 1 prints
// sample rows first.  The TO FILE file gets the default extension "TXT" and
// is created or emptied.
void label_form(const char* file_name, std::int16_t sample, const LabelForm* form, TableDef& table);

// Remembers the default form of label_form and label_sample calls without a
// form; it stays set until the next call.
void set_label_form(const LabelForm& form);

// One row of sample labels, without a question.  Null takes the default
// form; none: runtime error 270.
void label_sample(const LabelForm* form);

}  // namespace zam
