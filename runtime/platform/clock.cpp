#include "runtime/platform/clock.hpp"

#include <sys/time.h>

#include <ctime>

namespace zam {

namespace {

class HostClock : public Clock {
public:
    LocalTime now() override {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        std::time_t secs = tv.tv_sec;
        std::tm tm{};
        localtime_r(&secs, &tm);
        LocalTime t;
        t.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
        t.month = static_cast<std::uint8_t>(tm.tm_mon + 1);
        t.day = static_cast<std::uint8_t>(tm.tm_mday);
        t.weekday = static_cast<std::uint8_t>(tm.tm_wday);
        t.hour = static_cast<std::uint8_t>(tm.tm_hour);
        t.minute = static_cast<std::uint8_t>(tm.tm_min);
        // A leap second (60) reads as 59, as DOS never shows 60.
        t.second = static_cast<std::uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
        t.hundredths = static_cast<std::uint8_t>(tv.tv_usec / 10000);
        return t;
    }
};

HostClock host_clock;
Clock* current_clock = &host_clock;

}  // namespace

Clock& clock() { return *current_clock; }

Clock* install_clock(Clock* c) {
    Clock* previous = current_clock;
    current_clock = c ? c : &host_clock;
    return previous;
}

}  // namespace zam
