#pragma once
// Runtime errors and program end.
//
// States: running -> (runtime_error) reporting -> ended;
//         running -> (QUIT, main procedure returns: program_exit) closing
//                    registered objects -> ended;
//         running -> (stack check fails, runtime/core/stack_check.hpp)
//                    closing registered objects (close_registered_for_stop,
//                    errors silenced) -> ended with 254.
// The reporting flag is never cleared: after the first runtime error every
// later runtime_error call returns at once, so the close routines that run
// during program end cannot start a second report.
//
// runtime_error(n):
//   1. while a report is running, return at once (an error raised during
//      program end, e.g. by a failing close, is ignored);
//   2. mark reporting, store n in settings.last_runtime_error;
//   3. settings.error_handler_hook set: call it; otherwise run the display
//      shutdown (runtime/platform/process_end.hpp: the terminal is restored
//      and the last screen shown) and write through the plain gate (DOS 09h)
//      CR LF "ZAM Laufzeitfehler Nr.: " nnnnnn CR LF CR LF, the number as
//      exactly six digits with leading zeros (n is at most 65535, so the
//      number never needs more);
//   4. settings.after_error_enabled non-zero and after_error_hook set: call it;
//   5. program_exit(runtime_error_exit_code).
//
// program_exit(code): settings.exit_hook, then exit_close_hook (with the
// close-at-exit module linked: close_all_registered, which closes every
// open table and text file), then the display shutdown, then DOS 4Ch with
// the code through the plain gate.
//
// Nothing here throws; in tests the process end (4Ch) can be replaced so
// that it throws (runtime/core/testing/process_end_capture.hpp): code that
// can raise a runtime error must therefore never be marked noexcept.
#include <cstdint>

#include "runtime/core/core_settings.hpp"

namespace zam {

// Exit code after a runtime error report.
inline constexpr std::uint8_t runtime_error_exit_code = 1;
// Exit code when the memory arena fails while a report is running, and for
// mem_alloc functions 0 and 3.
inline constexpr std::uint8_t arena_failure_exit_code = 9;
// Exit code after a stack overflow.
inline constexpr std::uint8_t stack_overflow_exit_code = 254;

// Reports runtime error `number` and ends the program; returns only when a
// report is already running.
void runtime_error(std::uint16_t number);

// True once the first runtime error has been raised (the reporter's flag).
bool error_reporting();

// Ends the program with `code` (0 to 255) after the exit hook and the
// closing of every registered object.
[[noreturn]] void program_exit(std::uint8_t code);

// Closes every registered object (exit_close_hook) with runtime errors
// silenced: the reporting flag is set first, so a failing close returns
// instead of reporting.  Used by the stack overflow stop.
void close_registered_for_stop();

// Ends the process at once with `code` (display shutdown, then DOS 4Ch
// through the plain gate): no hook runs and nothing is closed.
[[noreturn]] void end_process_now(std::uint8_t code);

// Hook slot of the close-at-exit module (priority 8 fills it with
// close_all_registered, runtime/core/close_registry.hpp); does nothing by
// default.  The error hooks and exit_hook live in RuntimeSettings
// (runtime/core/core_settings.hpp).
extern CoreHook exit_close_hook;

// For tests only: forgets that a report ran (clears the reporting flag and
// settings.last_runtime_error), so the next runtime_error reports again.
void reset_runtime_error_state();

}  // namespace zam
