#pragma once
// Signals and the terminal.
//
//   SIGINT, SIGQUIT, and fatal signals (SEGV, BUS, FPE, ILL, ABRT) where no
//     other handler is installed: the emergency restore runs (async-safe:
//     prepared escape strings, the saved terminal modes, the last screen),
//     then the signal takes its default action.
//   SIGHUP, SIGTERM: the quit request is set and the key wait woken; the
//     program ends as by QUIT at its next key wait, so tables are closed.
//     A second one while the first is pending ends at once as SIGINT does.
//   SIGWINCH: sets the resize flag and wakes the key wait.
//   SIGPIPE: ignored (a dead printer pipe answers an error instead).
#include <csignal>

namespace zam {

// Installs the handlers (once).  `emergency` is called from the handler and
// must be async-signal-safe.
void install_terminal_signals(void (*emergency)());
// Read end of the wake pipe (-1 before install); drain with wake_drain.
int wake_fd();
void wake_drain();
// True once since the last call after a SIGWINCH.
bool take_resize_flag();

}  // namespace zam
