// Reading keys.
//
// Source selection: while the stuff buffer holds bytes and key_source_hook
// is filled, keys come from the hook; otherwise from key_source (the BIOS
// pair unless replaced).  A quit request (SIGHUP, SIGTERM, end of input)
// is honoured here, at a key wait, which is a safe point: the program ends
// as by QUIT, closing its tables.
#include "runtime/screen/keyboard.hpp"

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/printer_sink.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/stuff_buffer.hpp"
#include "runtime/values/clock_time.hpp"

namespace zam {

namespace {

void honour_quit() {
    if (keyboard_quit_pending()) program_exit(0);
}

uint16_t bios_test() {
    uint16_t w = bios_key_check();
    if (w == 0) {
        // The program waits (or polls) for a key: a piped print job is
        // ended now, so the spooler prints what was sent.
        printer_sinks_key_wait();
        honour_quit();
    }
    return w == 0 ? 0 : key_from_bios(w);
}

uint16_t bios_read() {
    if (bios_key_check() == 0) printer_sinks_key_wait();
    uint16_t w = bios_key_read();
    if (w == 0) {
        honour_quit();
        return 0;
    }
    return key_from_bios(w);
}

IdleRoutine g_idle = nullptr;

const KeySource& source() {
    if (stuff_fill() > 0 && key_source_hook.test != nullptr) return key_source_hook;
    return key_source;
}

bool reading_bios() {
    const KeySource& s = source();
    return s.test == bios_test;
}

// Sleep until a key arrives or `ms` pass, where the BIOS is the source.
void wait_a_little(int ms) {
    if (reading_bios()) {
        bios_key_wait(ms);
        honour_quit();
    }
}

uint32_t clock_now() { return keyboard_clock != nullptr ? keyboard_clock() : seconds_since_midnight(); }

}  // namespace

const KeySource bios_key_source{bios_test, bios_read};
KeySource key_source = bios_key_source;
KeySource key_source_hook;
uint32_t (*keyboard_clock)() = nullptr;

void keyboard_stuffing_init() { key_source_hook = KeySource{stuffed_key_test, stuffed_key_read}; }

uint16_t key_ready() {
    const KeySource& s = source();
    return s.test != nullptr ? s.test() : 0;
}

uint16_t read_key() {
    const KeySource& s = source();
    uint16_t k = s.read != nullptr ? s.read() : 0;
    settings.last_key = k;
    return k;
}

uint16_t inkey() { return key_ready() != 0 ? read_key() : 0; }

uint16_t wait_key() {
    for (;;) {
        if (key_ready() != 0) return read_key();
        if (g_idle != nullptr) g_idle();
        // The idle routine (the status line) runs about every 50 ms; without
        // one the wait sleeps until a key comes.
        wait_a_little(g_idle != nullptr ? 50 : 1000);
    }
}

uint16_t inkey_timeout(uint16_t seconds) {
    if (seconds == 0) return 0;
    const uint32_t start = clock_now();
    const uint32_t target = start + seconds;
    for (;;) {
        if (key_ready() != 0) return read_key();
        uint32_t now = clock_now();
        if (target >= 86400 && now < start) now += 86400;  // read after midnight
        if (now >= target) return 0;
        wait_a_little(50);
    }
}

void flush_keys() {
    while (key_ready() != 0) read_key();
}

uint16_t last_key_code() { return settings.last_key; }

IdleRoutine set_idle_routine(IdleRoutine routine) {
    IdleRoutine old = g_idle;
    g_idle = routine;
    return old;
}

IdleRoutine idle_routine() { return g_idle; }

namespace {
uint16_t flag(uint8_t mask) {
    bios_refresh_keyboard_flags();
    return (bios_keyboard_flags & mask) != 0 ? 1 : 0;
}
}  // namespace

uint16_t insert_state() { return flag(0x80); }
uint16_t caps_state() { return flag(0x40); }
uint16_t num_state() { return flag(0x20); }
uint16_t scroll_state() { return flag(0x10); }
uint16_t alt_state() { return flag(0x08); }
uint16_t ctrl_state() { return flag(0x04); }
uint16_t shift_state() { return flag(0x03); }

}  // namespace zam
