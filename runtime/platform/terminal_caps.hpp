#pragma once
// Terminfo strings of the current terminal (kept apart because <term.h>
// defines macros such as `bell` and `lines` that clash with ordinary names).
namespace zam {

// The string capability `name` (e.g. "kcuu1", "kLFT5", "smkx"), or nullptr
// when the terminal has none.  Valid after curses has started.
const char* terminal_string(const char* name);

}  // namespace zam
