#include "runtime/platform/stack_bounds.hpp"

#include <pthread.h>
#include <sys/resource.h>

namespace zam {

namespace {

constexpr std::uintptr_t unlimited_assumption = 8u << 20;

std::uintptr_t measure() {
    std::uintptr_t here = stack_position();
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        std::size_t size = 0;
        int rc = pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
        if (rc == 0 && addr != nullptr && size != 0) {
            std::uintptr_t low = reinterpret_cast<std::uintptr_t>(addr);
            // A main thread with an unlimited stack rlimit reports a huge
            // extent that the kernel will not actually provide; assume 8 MiB.
            rlimit rl{};
            if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur == RLIM_INFINITY && here > unlimited_assumption &&
                here - low > unlimited_assumption)
                low = here - unlimited_assumption;
            return low;
        }
    }
    return here > unlimited_assumption ? here - unlimited_assumption : 0;
}

}  // namespace

std::uintptr_t stack_low_end() {
    thread_local std::uintptr_t low = measure();
    return low;
}

}  // namespace zam
