#pragma once
// The screen common to benchdemo's four tests: the frame, the title with
// its double underline, the start prompt with its read-key loop, the
// "Test läuft..." notice, the time readings and durations, and the wait
// for the key that returns to the menu.
#include <cstdint>

namespace zam::benchdemo {

// @ row,col SAY text.
void say(std::uint16_t row, std::uint16_t col, const char* text);
// CLEAR; the double frame around the screen; the title on row 2 at `col`
// and a line of "═" as long as the title under it.
void test_screen_frame(std::uint16_t col, const char* title);
// "ESC = Abbruch - andere Taste = Start..." on row 22, then the read-key
// loop.  True when the test is to start (any key but Esc).
bool start_prompt();
// read_key into demo_key until it is not 0.
void wait_demo_key();
// "Test läuft..." padded to the length of the start prompt, at `row`.
void running_notice(std::uint16_t row);
// "Zurück zum Menü mit beliebiger Taste..." at `row`, then any key.
void end_prompt(std::uint16_t row);
// TIME() into `out` (9 bytes) and shown at row, col.
void read_time(char* out, std::uint16_t row, std::uint16_t col);
// elapsed_seconds(start, end) shown with the picture "99999999".
void show_duration(std::uint16_t row, std::uint16_t col, const char* start, const char* end);

}  // namespace zam::benchdemo
