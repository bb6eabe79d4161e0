#pragma once
// The stack check every compiled procedure runs before it reserves its
// locals.
//
// stack_check(n) measures the real stack of the calling thread
// (runtime/platform/stack_bounds.hpp).  If reserving n bytes would run past
// the end of the stack, or leave fewer than 256 bytes below the new locals
// plus a margin for the runtime's own calls below the procedure (the
// runtime code a procedure calls needs stack too; 512 KiB, or a quarter of
// a smaller stack), the program stops: the display shutdown runs (terminal
// restored), CR LF "Stapel-Überlauf" is written with DOS 09h through the
// plain gate, and the process ends at once with exit code 254.  Nothing is
// closed and no hook runs on this path (open tables stay unflushed).
#include <cstddef>
#include <cstdint>

namespace zam {

void stack_check(std::uint32_t frame_bytes);

// The stop itself (message, code 254).
[[noreturn]] void stack_overflow();

// Bytes kept free below a procedure's locals for the runtime calls it makes.
std::size_t stack_margin();
// For tests: sets the margin (0 restores the default).
void set_stack_margin(std::size_t bytes);

}  // namespace zam
