#pragma once
// benchdemo: the timing demonstration.  A title screen, then a menu of four
// timed tests (an empty loop with a long counter, one with a real counter,
// a table with an index and a LOCATE, an index whose key calls a function
// of the program); each shows the time of day at the start and end of its
// phases and the elapsed whole seconds.
//
// The procedures are the program's own, translated one by one; the screen
// procedures are in the files named after them, and the timed work of each
// phase is a procedure of its own (benchdemo_phases.hpp) so the benchmark
// can run it without the screen.
//
// Errors: none of the program's own.  Every failing operation ends the
// program with the runtime error report (a read-only "test.dbf" that the
// database tests cannot delete ends with runtime error 5).
#include <cstdint>

namespace zam::benchdemo {

// The key that answered "ESC = Abbruch - andere Taste = Start..." (and the
// one that ends a test screen).
extern std::int16_t demo_key;

// The main procedure; the command tail is ignored.  SET STATUS OFF, the
// title screen, then the menu until X (QUIT with exit code 0).
void benchdemo_main(const char* command_tail);

// The title screen: twelve nested double frames, "Z  A  M" in the middle.
void splash_screen();
// An empty counted loop of `count` rounds with a 32-bit counter.
void delay_loop(std::int32_t count);
// The main menu: answers the chosen value (1 to 4, 99 for X, 0 after Esc).
std::int16_t demo_menu();

// The four tests, each with its screen, its start prompt and its end wait.
void integer_loop_test();
void real_loop_test();
void database_test();
void udf_index_test();

// Seconds since midnight of a TIME() text "hh:mm:ss", in reals.
double time_to_seconds(const char* time);
// time_to_seconds(end) - time_to_seconds(start); no correction for
// midnight, so a test that runs across it shows a negative duration.
double elapsed_seconds(const char* start, const char* end);

}  // namespace zam::benchdemo
