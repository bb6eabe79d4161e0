#pragma once
// Test support (header-only): fixes the clock behind DOS 2Ah/2Ch.
//
//   zam::ScopedFixedClock clock({2024, 2, 29, 4, 9, 5, 3, 0});
//   clock.set_time(23, 59, 59);   // later readings
// Readings through the gate and direct ones see the same fixed time.
#include "runtime/platform/clock.hpp"

namespace zam {

class ScopedFixedClock : public Clock {
public:
    explicit ScopedFixedClock(const LocalTime& t) : time_(t), previous_(install_clock(this)) {}
    ~ScopedFixedClock() override { install_clock(previous_); }
    ScopedFixedClock(const ScopedFixedClock&) = delete;
    ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;

    LocalTime now() override { return time_; }
    void set(const LocalTime& t) { time_ = t; }
    void set_time(int hour, int minute, int second, int hundredths = 0) {
        time_.hour = static_cast<std::uint8_t>(hour);
        time_.minute = static_cast<std::uint8_t>(minute);
        time_.second = static_cast<std::uint8_t>(second);
        time_.hundredths = static_cast<std::uint8_t>(hundredths);
    }

private:
    LocalTime time_;
    Clock* previous_;
};

}  // namespace zam
