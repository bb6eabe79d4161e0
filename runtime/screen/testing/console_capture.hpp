#pragma once
// Test support (header-only): what console_write sends to the screen,
// collected as text instead.
//
//   ConsoleCapture screen;
//   console_write("Hallo");
//   EXPECT_EQ(ConsoleCapture::text, "Hallo");
//
// The object replaces the console driver's put_string and puts the driver
// back; `text` starts empty with each object.  One at a time.
#include <string>

#include "runtime/screen/teletype.hpp"

namespace zam {

class ConsoleCapture {
public:
    ConsoleCapture() : saved_(console_driver) {
        text.clear();
        console_driver.put_string = capture;
    }
    ~ConsoleCapture() { console_driver = saved_; }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    static inline std::string text;

private:
    static void capture(const char* s) { text += s; }
    ConsoleDriver saved_;
};

}  // namespace zam
