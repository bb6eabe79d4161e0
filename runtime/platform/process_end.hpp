#pragma once
// Process end (DOS function 4Ch) and the display shutdown that precedes
// every way out.
//
// process_end(code) runs the display shutdown, flushes stdio and ends the
// process with `code`.  Tests replace the handler (set_process_end_handler),
// typically with one that throws (runtime/core/testing/process_end_capture.hpp),
// so a runtime error or QUIT can be observed without the process ending.
//
// Display shutdown: the screen module stores its terminal-restore routine
// in `display_shutdown_hook` when it starts the display.  The routine must
// be idempotent (it may run several times: before the runtime error report,
// before the stack message, at program end, from a signal path): it restores
// the terminal and shows the last screen on standard output (DESIGN: the last
// screen stays readable, the error report follows it).  The core calls
// run_display_shutdown() before it writes the runtime error report or the
// stack message; process_end calls it too, so no way out leaves the terminal
// in raw mode.  The default does nothing.
#include <cstdint>

namespace zam {

using DisplayShutdownRoutine = void (*)();
extern DisplayShutdownRoutine display_shutdown_hook;
void run_display_shutdown();

// The handler must not return (end the process or throw).
using ProcessEndHandler = void (*)(int code);
// Installs `handler` (nullptr: the host's); answers the previous handler.
ProcessEndHandler set_process_end_handler(ProcessEndHandler handler);

// Ends the process: display shutdown, flush, then the handler (the host's
// ends with _exit(code), so no static destructors run mid-call-stack).
[[noreturn]] void process_end(int code);

}  // namespace zam
