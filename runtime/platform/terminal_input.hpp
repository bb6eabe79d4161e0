#pragma once
// Keyboard input from a file descriptor (the terminal, or standard input
// when it is a pipe): bytes are read with poll/read and decoded into BIOS
// key words (key_decoder.hpp), which go to the BIOS queue.
//
// Waiting sleeps in poll(2), so an idle program uses no CPU.  A signal that
// must wake the wait (resize, SIGHUP, SIGTERM) writes to the wake pipe of
// terminal_signals.hpp; `on_wake` then runs (the terminal display handles a
// resize there).  End of input (EOF, EIO after a hang-up) ends the device:
// pump returns false from then on, and the keyboard turns that into the
// quit request.
#include <functional>

#include "runtime/platform/key_decoder.hpp"
#include "runtime/platform/keyboard_bios.hpp"

namespace zam {

class FdKeyboard : public KeyboardDevice {
public:
    explicit FdKeyboard(int fd);
    bool pump(int timeout_ms) override;
    KeyDecoder decoder;
    std::function<void()> on_wake;

private:
    int fd_;
    bool ended_ = false;
    long long last_byte_ms_ = 0;
};

// Esc delay: the ESCDELAY environment variable (milliseconds) when set and
// sensible, else 25.
int esc_delay_from_environment();

}  // namespace zam
