#pragma once
// The two SAFETY questions asked before an existing file is replaced.
// Both write through console_write and read keys through the keyboard
// (typeahead is flushed first).  Texts are code page 437.

namespace zam {

// Before a file is created for output.  settings.safety_on 0, or no such
// file: 1 without a question.  Otherwise writes CR LF, the name and
// " existiert, überschreiben (J/N) ?    " and waits for a key: J/j answers
// 1, N/n answers 0, any other key asks again on a new line.  Nothing is
// echoed.
int confirm_overwrite(const char* name);

// Before a table is created.  settings.safety_on 0, or file_exists 0: 1
// without a question.  Otherwise writes "Überschreiben <name>? (J/N) ", reads
// one key: J/j writes "Ja" and answers 1, any other key (N, arrows...)
// writes "Nein" and answers 0; then CR LF in both cases.
int confirm_replace(const char* name);

}  // namespace zam
