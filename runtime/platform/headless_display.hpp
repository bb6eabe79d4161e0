#pragma once
// The headless display and scripted keyboard: the video buffer stays in
// memory.  Used by tests and whenever standard output is not a terminal;
// at shutdown it prints the last screen as UTF-8 text (trailing blanks and
// trailing blank rows dropped) to standard output.
//
// Test use:
//   HeadlessScope scope;            // installs a fresh headless display and
//                                   // an empty key script, restores at end
//   headless_push_keys({'a', 0x804D, 0x0D});   // runtime key codes
//   headless_push_bytes("\x1b[1;5D");          // raw terminal bytes, decoded
//   ... run the code under test ...
//   screen_row_text(1) == "Hallo Welt...";  cell_attr(1, 0) == 0x07;
// When the script is empty and the program waits for a key (a blocking read,
// or a run of 200 empty timed polls such as a menu polling inkey), the
// `on_exhausted` action runs (default: request the quit, so the program
// ends as by QUIT at that key wait).  A test may instead set it to throw.
// The scripted keyboard never sleeps, so tests run at full speed.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime/platform/video_display.hpp"

namespace zam {

class HeadlessDisplay : public VideoDisplay {
public:
    explicit HeadlessDisplay(bool print_at_shutdown = false, bool colour = true);
    void show(const uint8_t* cells, uint8_t cursor_row, uint8_t cursor_col, bool cursor_hidden,
              bool block_cursor) override;
    void bell() override { ++bells; }
    void shutdown(const uint8_t* cells, uint8_t cursor_row, uint8_t cursor_col) override;
    bool colour() const override { return colour_; }

    int bells = 0;
    int flushes = 0;          // number of `show` calls
    int cells_sent = 0;       // cells that differed from the last `show`
    uint8_t shown[4000] = {}; // what a terminal would show now
    bool cursor_hidden = false;

private:
    bool print_at_shutdown_;
    bool colour_;
    bool have_shown_ = false;
};

// Keys for the headless keyboard (runtime key codes: a character, or 8000h
// plus scan code; converted to BIOS words).
void headless_push_keys(std::initializer_list<uint16_t> keys);
void headless_push_key(uint16_t key);
// Raw terminal bytes, decoded exactly as the terminal's input would be.
void headless_push_bytes(std::string_view bytes);
// What to do when a key is wanted and none is scripted.
void headless_on_exhausted(std::function<void()> action);

// Text of one visible row as UTF-8, trailing blanks dropped.
std::string screen_row_text(int row);

// RAII helper for tests: fresh buffer (blanks in 07h), headless display,
// empty key script, cursor at 0,0; the previous display is put back after.
class HeadlessScope {
public:
    explicit HeadlessScope(bool colour = true);
    ~HeadlessScope();
    HeadlessDisplay display;
private:
    VideoDisplay* previous_;
    uint16_t previous_equipment_;
};

}  // namespace zam
