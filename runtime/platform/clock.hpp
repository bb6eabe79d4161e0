#pragma once
// The local clock behind DOS functions 2Ah (date) and 2Ch (time).
//
// The host services read the time through the installed Clock, so a test can
// fix it (runtime/platform/testing/fixed_clock.hpp) for both the gate's and
// the direct readings.  The host clock is the local wall clock (localtime).
#include <cstdint>

namespace zam {

struct LocalTime {
    std::uint16_t year = 0;
    std::uint8_t month = 0;       // 1 .. 12
    std::uint8_t day = 0;         // 1 .. 31
    std::uint8_t weekday = 0;     // 0 Sunday .. 6 Saturday
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t hundredths = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() = 0;
};

// The installed clock (the host clock unless a test installed another).
Clock& clock();
// Installs `c` (nullptr: the host clock); answers the previous one.  The
// caller keeps ownership.
Clock* install_clock(Clock* c);

}  // namespace zam
