#pragma once
// The editing engine's state and the operations its parts share (internal
// to the memo editor: memo_text.cpp, memo_view.cpp, memo_actions.cpp,
// memo_commands.cpp, memo_editor.cpp).
//
// The text is the memo buffer's `text` in line form: lines ended by a zero
// byte, the last line's zero at `text_end`.  Invariants:
//   text_start <= current_line <= text_end; current_line starts a line;
//   (text_end - text_start) + 1 <= capacity (the text and its final zero);
//   0 <= cursor_row <= last_row, 0 <= cursor_column <= 255,
//   h_offset a multiple of 8.
// The current line may be held in the line buffer (`line_loaded`): edits
// happen there and reach the text at write_back, which runs whenever the
// cursor leaves the line, before a full redraw, before saving and before
// ^K commands.
//
// States of one call:
//   start --load--> editing --(^W)--> saving --> end
//                   editing --(Esc, answered J or no changes)--> end
//   start --view_only--> end
// `leave` ends the key loop.
#include <cstdint>

#include "runtime/table/field_binding.hpp"
#include "runtime/table/memo_buffer.hpp"

namespace zam::memoedit {

inline constexpr int kLineMax = 255;   // columns 0-254 of the line buffer
inline constexpr int kSearchMax = 79;
inline constexpr int kFileNameMax = 255;

struct Editor {
    MemoField* field = nullptr;
    MemoBuffer* buffer = nullptr;
    std::uint8_t* text = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t text_start = 0;
    std::uint32_t text_end = 0;
    std::uint32_t current_line = 0;

    int cursor_column = 0;
    int cursor_row = 0;
    int h_offset = 0;
    int area_top = 0, area_left = 0;
    int last_row = 0;     // text rows - 1
    int area_width = 0;   // text columns - 1

    bool full_screen = false;
    bool view_only = false;
    int message_row = 0;  // window form
    int message_width = 0;

    bool changed = false;
    bool leave = false;
    bool line_loaded = false;
    std::uint8_t line[kLineMax];
};

// The one editor (one call at a time).
Editor& editor();
// The search text (NUL-terminated, at most kSearchMax characters).
char* search_text();

// --- text (memo_text.cpp) ---------------------------------------------
std::uint32_t line_length(const Editor& e, std::uint32_t line);
bool is_last_line(const Editor& e, std::uint32_t line);
bool is_first_line(const Editor& e, std::uint32_t line);
std::uint32_t next_line(const Editor& e, std::uint32_t line);      // line must not be the last
std::uint32_t previous_line(const Editor& e, std::uint32_t line);  // line must not be the first
// Length of the line buffer without trailing blanks.
int buffer_length(const Editor& e);
// Length of the current line's text: the buffer's when loaded.
int current_length(const Editor& e);
// Room check of every change: true when `grow` more bytes fit; otherwise
// the note "Memo zu groß, evtl. Datenverlust" and false.
bool make_room(Editor& e, std::uint32_t grow);
// Replaces `old_count` bytes at `at` with `count` bytes from `bytes`
// (which must not lie in the text), after the room check; false (nothing
// changed) when the text would not fit.
bool replace_text(Editor& e, std::uint32_t at, std::uint32_t old_count, const std::uint8_t* bytes,
                  std::uint32_t count);
void load_line(Editor& e);
// Writes the line buffer back (changed := 1); when the longer line does not
// fit, the line keeps its old text.  Nothing when not loaded.
void write_back(Editor& e);
// Breaks lines longer than 255 characters in [from, to) after every 255th
// character while there is room; answers the new `to`.
std::uint32_t break_long_lines(Editor& e, std::uint32_t from, std::uint32_t to);

// --- screen (memo_view.cpp) -------------------------------------------
void draw_header(Editor& e);
void draw_help_panel();
// Sets the text area rows from memo_help_on (full-screen form).
void set_full_screen_area(Editor& e);
void draw_row(Editor& e, int row, std::uint32_t line);
void clear_row(Editor& e, int row);
// Draws rows from `row` to the last row, starting with `line`.
void draw_rows_from(Editor& e, int row, std::uint32_t line);
// The line shown on the top row (cursor_row lines above the current one).
std::uint32_t top_line(Editor& e);
void draw_text_area(Editor& e);
// Algorithm "redraw": header (and panel), write back, cursor row clamped,
// the text area cleared and drawn.
void redraw(Editor& e);
void scroll_area(Editor& e, int from_row, bool up);
// Message row: cleared, `text` written (standard colour at row 0 in the
// full-screen form, enhanced colour on the window's message row).
void show_message(Editor& e, const char* text);
// A note: the text and " (Leertaste)", then keys until the space bar, then
// the header again (the window form keeps the note).
void note(Editor& e, const char* text);
// A prompt and a one-line input after it into `buffer` (zero-filled here,
// `max` characters at most).  1 after Enter with a text that fits, 0 after
// Esc; a text that fills the whole input field may have been cut by it and
// answers 2 (too long).
int prompt(Editor& e, const char* text, char* buffer, int max);
void place_cursor(Editor& e);

// --- keys (memo_actions.cpp, memo_commands.cpp) -------------------------
void run_key(Editor& e, std::uint16_t key);
void adjust_offset(Editor& e);
void k_command(Editor& e);
// Searches from the current line at the cursor column (^K F and ^K L).
void search(Editor& e);
// Reads the file `name` into the text before the current line.
void read_file_into_text(Editor& e, const char* name);
// Writes the text to `name` (every line, CR LF, then one 1Ah).
void write_text_to_file(Editor& e, const char* name);

}  // namespace zam::memoedit
