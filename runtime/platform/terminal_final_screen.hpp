#pragma once
// The last screen as terminal output: printed on the normal screen after
// curses has ended (ncurses draws on the alternate screen, which vanishes).
// Async-signal-safe: writes into the caller's buffer only.
#include <cstddef>
#include <cstdint>

namespace zam {

struct FinalScreenStyle {
    bool colour = true;     // SGR colours; false: reverse/bold/underline only
    bool sixteen = true;    // bright foregrounds as 90-97, else bold
    int terminal_lines = 25;
};

// Formats: reset, the terminal's old contents scrolled into its scrollback,
// cursor home, the rows 0 .. (last row with content or the cursor), each up
// to its last visible cell, with attributes, then a line end.  Returns the
// bytes written (0 when the screen is entirely blank: nothing to keep).
std::size_t format_final_screen(const uint8_t* cells, uint8_t cursor_row,
                                const FinalScreenStyle& style, char* out, std::size_t cap);

// Upper bound of the output size for `cap`.
inline constexpr std::size_t kFinalScreenBytes = 96 * 1024;

}  // namespace zam
