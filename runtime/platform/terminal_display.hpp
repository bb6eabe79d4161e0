#pragma once
// The terminal display (ncursesw) and the terminal keyboard.
//
// Start: the locale's character type is made UTF-8 when it is not; curses
// starts on the terminal (alternate screen, raw mode so Ctrl-C, Ctrl-S,
// Ctrl-Q and Ctrl-Z are keys, no echo, CR kept), keypad transmit mode on,
// xterm's "Meta sends Esc" switched on (saved first), colours set up: the
// PC's colour order mapped to curses order {0,4,2,6,1,5,3,7}, foregrounds
// 8-15 as the terminal's bright colours where it has 16, else bold; colour
// pairs are allocated as attributes appear, so terminals with 64 pairs
// work as long as a screen uses no more than that.  Fewer than 8 colours or
// NO_COLOR set: monochrome (reverse, bold, underline, blink).
//
// Drawing: each code page 437 byte as its Unicode glyph with add_wch (never
// through the line-drawing set: E1h shows as ß); only cells that differ from
// what the terminal shows are sent.  A terminal smaller than 80 x 25 shows a
// notice instead of the screen until it is large enough again.
//
// End (shutdown, or the emergency path of a signal): curses ends, the modes
// are restored, and the last screen is printed on the normal screen from its
// top-left corner with its colours (the previous contents scroll into the
// scrollback first), the cursor on the line after it, so the shell prompt
// follows the program's output and the screen stays readable.
//
// Returns nullptr when the terminal cannot be driven (unknown TERM).
#include "runtime/platform/video_display.hpp"

namespace zam {

VideoDisplay* terminal_display_start();
// The headless keyboard: standard input decoded as terminal bytes (raw
// mode while it is a terminal).  Started by display_open when standard
// output is not a terminal.
void headless_keyboard_start();

}  // namespace zam
