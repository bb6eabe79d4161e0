// Runtime errors and program end (state diagram in runtime_error.hpp).
#include "runtime/core/runtime_error.hpp"

#include <cstdio>

#include "runtime/core/gate.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/platform/process_end.hpp"

namespace zam {

CoreHook exit_close_hook = hook_does_nothing;

namespace {
bool reporting = false;
}  // namespace

bool error_reporting() { return reporting; }

void reset_runtime_error_state() {
    reporting = false;
    settings.last_runtime_error = 0;
}

void runtime_error(std::uint16_t number) {
    if (reporting) return;
    reporting = true;
    settings.last_runtime_error = number;
    if (settings.error_handler_hook) {
        settings.error_handler_hook();
    } else {
        // The terminal must be back to normal (and the last screen shown)
        // before the report, or the line would vanish with the screen.
        run_display_shutdown();
        char line[64];
        int n = std::snprintf(line, sizeof line, "\r\nZAM Laufzeitfehler Nr.: %06u\r\n\r\n", unsigned(number));
        gate_call().display_string(std::string_view(line, static_cast<std::size_t>(n)));
    }
    if (settings.after_error_enabled != 0 && settings.after_error_hook) settings.after_error_hook();
    program_exit(runtime_error_exit_code);
}

void program_exit(std::uint8_t code) {
    if (settings.exit_hook) settings.exit_hook();
    if (exit_close_hook) exit_close_hook();
    end_process_now(code);
}

void close_registered_for_stop() {
    reporting = true;
    if (exit_close_hook) exit_close_hook();
}

void end_process_now(std::uint8_t code) {
    run_display_shutdown();
    gate_call().terminate(code);
}

}  // namespace zam
