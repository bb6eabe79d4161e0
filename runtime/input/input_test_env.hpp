#pragma once
// Shared set-up of the input tests: a headless screen with scripted keys,
// the process end captured, settings and the input module's state restored.
//
//   class MyTest : public InputTest {};
//   TEST_F(MyTest, X) { keys({'a', key::enter}); EXPECT_EQ(run_read(), 0); }
//
// Steps: when the key script runs dry while the program waits, the next
// step runs (it may look at the screen and push more keys); after the last
// step the wait ends the program, which the test sees as a failure.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/input/get_field.hpp"
#include "runtime/input/prompt_list.hpp"
#include "runtime/input/read_gets.hpp"
#include "runtime/input/status_line.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/testing/key_wait_steps.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/stuff_buffer.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings;
        keyboard_stuffing_init();
        stuff_clear();
        clear_gets();
        prompt_release();
        set_read_procedure(nullptr);
        set_idle_routine(nullptr);
        scoreboard_reset();
        bios_keyboard_flags = 0;
        memo_get_edit_hook = nullptr;
        steps_.install();
        set_cursor_position(0, 0);
    }
    void TearDown() override {
        headless_on_exhausted(nullptr);
        clear_gets();
        prompt_release();
        set_read_procedure(nullptr);
        set_idle_routine(nullptr);
        stuff_clear();
        bios_keyboard_flags = 0;
        memo_get_edit_hook = nullptr;
        settings = saved_;
    }

    void keys(std::initializer_list<uint16_t> k) { headless_push_keys(k); }
    void step(std::function<void()> s) { steps_.add(std::move(s)); }

    // READ under the captured process end; a program end fails the test.
    uint16_t run_read(uint16_t save = 0) {
        uint16_t result = 0xEEEE;
        bool ended = end_.run([&] { result = read_gets(save); });
        EXPECT_FALSE(ended) << "the program ended (error " << end_.error() << ")";
        return result;
    }
    // The runtime error a call raises (0 when it returns normally).
    template <class F>
    uint16_t error_of(F&& f) {
        bool ended = end_.run(std::forward<F>(f));
        return ended ? end_.error() : 0;
    }

    // Raw code page 437 characters of a screen stretch.
    static std::string cells(uint16_t row, uint16_t col, uint16_t n) { return screen_cells(row, col, n); }
    static bool attrs_are(uint16_t row, uint16_t col, uint16_t n, uint8_t attr) {
        for (uint16_t i = 0; i < n; ++i)
            if (cell_attr(row, static_cast<uint16_t>(col + i)) != attr) return false;
        return true;
    }

    HeadlessScope screen_;
    ProcessEndCapture end_;

private:
    RuntimeSettings saved_;
    KeyWaitSteps steps_;
};

}  // namespace zam
