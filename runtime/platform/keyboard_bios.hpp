#pragma once
// BIOS keyboard services (interrupt 16h) and the keyboard flag byte.
//
// A BIOS key word is scan code << 8 | character: a character key carries its
// code page 437 code in the low byte, an extended key (cursor, function, Alt
// keys) has character 0 and its scan code.  Ctrl-2 is 0300h.  A word of 0
// never denotes a key.  Keys come from the keyboard device (the terminal's
// input decoded by key_decoder.hpp, or the headless script) in the order
// they were typed.
//
// Waiting: `bios_key_read` and `bios_key_wait` sleep in the kernel (poll)
// while no key is pending, and flush the display before sleeping so that
// what the program wrote is visible.  `bios_key_check` never sleeps long:
// when it finds nothing, repeated empty checks in quick succession block
// for up to about 20 ms each, so programs polling for a key use no CPU.
//
// Quit: when a quit was requested (SIGHUP, SIGTERM, end of input) these
// calls report it through `keyboard_quit_pending` and return 0; the
// keyboard layer above ends the program as by QUIT.
#include <cstdint>

namespace zam {

// Service 01h: next key word without removing it, 0 when none is waiting.
uint16_t bios_key_check();
// Like 01h, but waits up to `ms` milliseconds for a key (0 = no wait).
uint16_t bios_key_wait(int ms);
// Service 00h: removes and returns the next key word, waiting as long as
// needed (returns 0 only when a quit is pending).
uint16_t bios_key_read();
// True once SIGHUP/SIGTERM arrived or the input ended.
bool keyboard_quit_pending();

// BIOS data area byte 0040:0017h: 80h insert, 40h caps lock, 20h num lock,
// 10h scroll lock, 08h Alt, 04h Ctrl, 02h left shift, 01h right shift.
// The insert bit toggles with each Ins key read from the device; Alt, Ctrl
// and Shift reflect the modifiers of the last key decoded (and the Linux
// console's own shift state where available); the locks are read from the
// console's LEDs where the host can tell, else stay 0.
extern uint8_t bios_keyboard_flags;
// Refresh the host-reported bits of bios_keyboard_flags (cheap).
void bios_refresh_keyboard_flags();

// The device behind the BIOS queue.
class KeyboardDevice {
public:
    virtual ~KeyboardDevice() = default;
    // Wait up to timeout_ms (-1 = forever) for input and append the decoded
    // BIOS key words with `keyboard_queue_push`.  Returns false when input
    // has ended for good.
    virtual bool pump(int timeout_ms) = 0;
};
// Install the device (the display does this); nullptr = no device, keys
// only from the queue.  Takes no ownership.
void keyboard_use(KeyboardDevice* device);
// Append one BIOS key word to the typeahead queue (devices and tests).
// Also updates the insert and modifier bits of the flag byte.
void keyboard_queue_push(uint16_t bios_word, uint8_t modifier_flags = 0);
// Drop typeahead and the quit request (tests).
void keyboard_reset();
// Request the quit (signal handlers use the async-safe variant).
void keyboard_request_quit();

}  // namespace zam
