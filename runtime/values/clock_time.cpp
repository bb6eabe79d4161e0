#include "runtime/values/clock_time.hpp"

#include "runtime/core/gate.hpp"
#include "runtime/platform/dos_services.hpp"

namespace zam {

std::uint32_t seconds_since_midnight() {
    // Called directly: the timed key wait polls it and must not disturb the
    // gate's error state.
    DosTime t = dos_services().get_time();
    return static_cast<std::uint32_t>(t.hour) * 3600u + static_cast<std::uint32_t>(t.minute) * 60u + t.second;
}

void time_text(char* out) {
    DosTime t = gate_call().get_time();
    const unsigned parts[3] = {t.hour, t.minute, t.second};
    char* p = out;
    for (int i = 0; i < 3; ++i) {
        if (i) *p++ = ':';
        *p++ = static_cast<char>('0' + parts[i] / 10 % 10);
        *p++ = static_cast<char>('0' + parts[i] % 10);
    }
    *p = 0;
}

}  // namespace zam
