#pragma once
// Fields of RuntimeSettings owned by the runtime core, with their start
// values.  RuntimeSettings (runtime/core/settings.hpp) inherits this struct.
#include <cstdint>

namespace zam {

// The do-nothing routine that hook slots start with.
inline void hook_does_nothing() {}

using CoreHook = void (*)();

struct CoreSettings {
    // DOS version found at start-up: major version in the high byte, minor
    // in the low byte (priority-1 initialiser).
    std::uint16_t dos_version = 0;
    // Number of the last runtime error raised (0: none yet).
    std::uint16_t last_runtime_error = 0;
    // When set, called instead of printing the runtime error report.
    CoreHook error_handler_hook = nullptr;
    // Called after the report when after_error_enabled is non-zero.
    CoreHook after_error_hook = nullptr;
    std::uint16_t after_error_enabled = 0;
    // First step of program end (program_exit).
    CoreHook exit_hook = hook_does_nothing;
};

}  // namespace zam
