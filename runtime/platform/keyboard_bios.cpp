// The BIOS keyboard queue.
//
// Invariants: the queue holds BIOS words in typing order, never 0; the
// device is pumped only when the queue is empty, so typeahead keeps its
// order.  Before any wait the display is flushed, so the program's screen
// is visible whenever it waits for a key.
//
// Polling: a single empty bios_key_check returns at once (a program checking
// for Esc in a loop of work is not slowed); checks that follow each other
// within 5 ms with nothing pending are a polling loop, and those sleep up
// to 20 ms in the kernel each, so a menu waiting on inkey() costs no CPU.
#include "runtime/platform/keyboard_bios.hpp"

#include <signal.h>
#include <time.h>

#include <deque>

#include "runtime/platform/video_display.hpp"

namespace zam {

uint8_t bios_keyboard_flags = 0;

namespace {
std::deque<uint16_t> g_queue;
KeyboardDevice* g_device = nullptr;
volatile sig_atomic_t g_quit = 0;
int64_t g_last_empty_check_ms = -1000;
int g_empty_streak = 0;

int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Pumps the device once; an ended device turns into the quit request.
void pump(int timeout_ms) {
    if (g_device == nullptr) {
        g_quit = 1;
        return;
    }
    if (timeout_ms != 0) display_waiting_for_key(true);
    bool alive = g_device->pump(timeout_ms);
    if (timeout_ms != 0) display_waiting_for_key(false);
    if (!alive && g_queue.empty()) g_quit = 1;
}
}  // namespace

void keyboard_use(KeyboardDevice* device) { g_device = device; }

void keyboard_queue_push(uint16_t bios_word, uint8_t modifier_flags) {
    if (bios_word == 0) return;
    if (bios_word == 0x5200) bios_keyboard_flags ^= 0x80;  // Ins toggles insert mode
    bios_keyboard_flags = static_cast<uint8_t>((bios_keyboard_flags & 0xF0) | (modifier_flags & 0x0F));
    g_queue.push_back(bios_word);
}

void keyboard_reset() {
    g_queue.clear();
    g_quit = 0;
    g_empty_streak = 0;
}

void keyboard_request_quit() { g_quit = 1; }
bool keyboard_quit_pending() { return g_quit != 0 && g_queue.empty(); }

uint16_t bios_key_check() {
    if (!g_queue.empty()) return g_queue.front();
    if (g_quit) return 0;
    int64_t now = now_ms();
    g_empty_streak = (now - g_last_empty_check_ms < 5) ? g_empty_streak + 1 : 0;
    screen_flush();
    pump(g_empty_streak >= 2 ? 20 : 0);
    if (!g_queue.empty()) {
        g_empty_streak = 0;
        return g_queue.front();
    }
    g_last_empty_check_ms = now_ms();
    return 0;
}

uint16_t bios_key_wait(int ms) {
    if (!g_queue.empty()) return g_queue.front();
    if (g_quit) return 0;
    screen_flush();
    pump(ms);
    return g_queue.empty() ? 0 : g_queue.front();
}

uint16_t bios_key_read() {
    while (g_queue.empty()) {
        if (g_quit) return 0;
        screen_flush();
        pump(-1);
    }
    uint16_t word = g_queue.front();
    g_queue.pop_front();
    g_empty_streak = 0;
    return word;
}

}  // namespace zam
