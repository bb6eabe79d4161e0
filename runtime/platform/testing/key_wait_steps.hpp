#pragma once
// Test support (header-only): a script of steps for the headless display's
// key waits, and the screen read back as code page 437 bytes.
//
//   HeadlessScope screen;
//   KeyWaitSteps steps;
//   steps.add([] { headless_push_keys({'a', key::enter}); });
//   steps.add([&] { EXPECT_EQ(screen_cells(3, 2, 4), "Name"); headless_push_key(key::esc); });
//   steps.install();
//   ... run the program ...
//   EXPECT_TRUE(steps.all_ran());
//
// When the key script runs dry while the program waits for a key, the next
// step runs (it may look at the screen and push keys, or add steps); after
// the last step the wait asks the program to quit (keyboard_request_quit),
// so it ends as by QUIT at that wait.  Install after the HeadlessScope: a
// new scope forgets the action; the steps must outlive the run.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/video_buffer.hpp"

namespace zam {

class KeyWaitSteps {
public:
    void add(std::function<void()> step) { steps_.push_back(std::move(step)); }
    // Makes the headless keyboard run the steps, from the first not yet run.
    void install() { headless_on_exhausted([this] { next(); }); }
    // Back to the first step, for another run of the same script.
    void rewind() { next_ = 0; }
    void clear() {
        steps_.clear();
        next_ = 0;
    }
    std::size_t ran() const { return next_; }
    std::size_t size() const { return steps_.size(); }
    bool all_ran() const { return next_ == steps_.size(); }

private:
    void next() {
        if (next_ < steps_.size()) {
            auto step = steps_[next_++];  // a copy: the step may add steps
            step();
        } else {
            keyboard_request_quit();
        }
    }
    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
};

// Raw code page 437 characters of a screen stretch: n cells of `row` from
// `col` on (a column past 79 goes on in the next row, as the buffer does).
inline std::string screen_cells(int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>(cell_char(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col + i)));
    return s;
}

}  // namespace zam
