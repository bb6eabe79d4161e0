#include "runtime/core/stack_check.hpp"

#include "runtime/core/gate.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/platform/process_end.hpp"
#include "runtime/platform/stack_bounds.hpp"

namespace zam {

namespace {

constexpr std::size_t part_minimum = 256;     // bytes that must stay below the locals
constexpr std::size_t default_margin = 512u << 10;
std::size_t margin_override = 0;

}  // namespace

std::size_t stack_margin() {
    if (margin_override) return margin_override;
    // A quarter of a small stack, so a 1 MiB stack still leaves room.
    static const std::size_t m = [] {
        std::uintptr_t here = stack_position();
        std::uintptr_t low = stack_low_end();
        std::size_t size = here > low ? here - low : 0;
        return size / 4 < default_margin ? size / 4 : default_margin;
    }();
    return m;
}

void set_stack_margin(std::size_t bytes) { margin_override = bytes; }

void stack_check(std::uint32_t frame_bytes) {
    std::uintptr_t here = stack_position();
    std::uintptr_t low = stack_low_end();
    std::uintptr_t need = std::uintptr_t(frame_bytes) + part_minimum + stack_margin();
    if (here < low || here - low < need) stack_overflow();
}

void stack_overflow() {
    // Exclusive tables keep their record count and the last changed record
    // only in memory until they are closed: close the registered objects
    // first, or those records would be lost.  The margin below the check
    // leaves room for the close routines.  A close that fails must not turn
    // this end into a runtime error report with another exit code.  While a
    // report (or an earlier stop) is already closing, the closing is not
    // started again: an overflow inside a close routine ends at once.
    if (!error_reporting()) close_registered_for_stop();
    run_display_shutdown();
    // "Stapel-Überlauf" in code page 437 (Ü = 9Ah).
    gate_call().display_string("\r\nStapel-\x9A" "berlauf");
    gate_call().terminate(stack_overflow_exit_code);
}

}  // namespace zam
