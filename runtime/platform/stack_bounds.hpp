#pragma once
// The real extent of the calling thread's stack, for the stack check.
#include <cstddef>
#include <cstdint>

namespace zam {

// Lowest usable address of the calling thread's stack (stacks grow down),
// measured once per thread from the host (pthread_getattr_np; for a main
// thread with an unlimited stack rlimit, 8 MiB below the first reading).
std::uintptr_t stack_low_end();

// The current stack position of the caller.
inline std::uintptr_t stack_position() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

}  // namespace zam
