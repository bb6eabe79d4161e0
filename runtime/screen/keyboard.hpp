#pragma once
// Reading keys (INKEY(), WAIT, LASTKEY(), the shift states).
//
// The key source is a replaceable pair (test, read).  While the stuff
// buffer (stuff_buffer.hpp) is empty it is the BIOS keyboard; while it
// holds keys, `key_source_hook` (filled by keyboard_stuffing_init) serves
// them first.  key_ready/read_key go through `key_source`.
//
//   key_ready      next key's code without removing it, 0 when none
//   read_key       removes the next key (waiting if needed), last_key := it
//   inkey          read_key when key_ready is non-zero, else 0
//   wait_key       loop: key_ready? read_key : idle routine
//   inkey_timeout  key within n seconds or 0; n = 0 -> 0 at once; the
//                  deadline counts across midnight (readings before
//                  midnight never end it, after it they count + 86400);
//                  no idle routine runs
//   flush_keys     read_key until key_ready is 0 (stuffed keys too)
//
// Waiting never spins: empty key tests sleep briefly in the kernel and the
// display is flushed before sleeping.  A quit request (SIGHUP, SIGTERM, end
// of input, exhausted test script) seen at a key wait ends the program as
// by QUIT (program_exit(0)).  Errors: none.
#include <cstdint>

namespace zam {

struct KeySource {
    uint16_t (*test)() = nullptr;   // next key code or 0, not removed
    uint16_t (*read)() = nullptr;   // removes the next key code
};
// The active source; starts as the BIOS pair.  A program or test may
// replace it (keep the old value to put it back).
extern KeySource key_source;
// The BIOS pair (key codes normalised from BIOS words).
extern const KeySource bios_key_source;
// The source used while stuffed keys are pending (empty until
// keyboard_stuffing_init fills it).
extern KeySource key_source_hook;
// Initialiser of the keyboard-stuffing module (priority 4).
void keyboard_stuffing_init();

uint16_t key_ready();
uint16_t read_key();
uint16_t inkey();
uint16_t wait_key();
uint16_t inkey_timeout(uint16_t seconds);
void flush_keys();
uint16_t last_key_code();

using IdleRoutine = void (*)();
// Replaces the idle routine of wait_key (nullptr = do nothing); returns the
// previous one so callers can put it back.
IdleRoutine set_idle_routine(IdleRoutine routine);
IdleRoutine idle_routine();

// 1 when the keyboard flag byte has 80h / 40h / 20h / 10h / 08h / 04h /
// (01h or 02h) set.
uint16_t insert_state();
uint16_t caps_state();
uint16_t num_state();
uint16_t scroll_state();
uint16_t alt_state();
uint16_t ctrl_state();
uint16_t shift_state();

// Clock used by inkey_timeout: seconds since midnight.  Replaceable for
// tests (nullptr = the platform clock).
extern uint32_t (*keyboard_clock)();

}  // namespace zam
