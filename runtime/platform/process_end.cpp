#include "runtime/platform/process_end.hpp"

#include <unistd.h>

#include <cstdio>

namespace zam {

DisplayShutdownRoutine display_shutdown_hook = [] {};

void run_display_shutdown() {
    if (display_shutdown_hook) display_shutdown_hook();
}

namespace {

// _exit rather than exit: the end may come from deep inside a call chain
// (a runtime error), where running static destructors under live objects
// would be unsafe; stdio is flushed by hand.
[[noreturn]] void host_end(int code) {
    std::fflush(nullptr);
    _exit(code);
}

ProcessEndHandler end_handler = host_end;

}  // namespace

ProcessEndHandler set_process_end_handler(ProcessEndHandler handler) {
    ProcessEndHandler previous = end_handler;
    end_handler = handler ? handler : host_end;
    return previous;
}

void process_end(int code) {
    run_display_shutdown();
    std::fflush(nullptr);
    end_handler(code);
    host_end(code);  // a handler that returns still ends the process
}

}  // namespace zam
