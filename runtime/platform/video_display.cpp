// Display selection and flushing.
//
// States: none -> (display_open / display_use) -> active -> (display_shutdown)
// -> shut.  After shutdown writes go to the buffer only; nothing is shown.
//
// Keeping the terminal current: the program writes into the video buffer
// without telling anyone, so a keeper thread shows the buffer whenever the
// program is busy (not waiting for a key) and about 50 ms have passed since
// the last flush - a message written before a long operation (an index
// build) is then visible while it runs, whichever module runs it.  While the
// program waits for a key the keyboard flushes itself and the keeper sleeps,
// so an idle program wakes nobody.  All curses calls happen under
// g_display_mutex (curses is not thread-safe); the keeper only reads the
// buffer, and a cell it catches half-written is corrected by the next flush.
#include "runtime/platform/video_display.hpp"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/process_end.hpp"
#include "runtime/platform/terminal_display.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/platform/video_glyphs.hpp"

namespace zam {

namespace {
VideoDisplay* g_display = nullptr;
bool g_terminal = false;
bool g_shut = false;
std::atomic<int64_t> g_last_flush_ms{0};

std::recursive_mutex g_display_mutex;
std::mutex g_keeper_mutex;
std::condition_variable g_keeper_cv;
bool g_keeper_stop = false;
std::atomic<bool> g_waiting_for_key{false};
std::thread g_keeper;

int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void show_now() {
    BiosCursor cur = bios_cursor_position();
    CursorShape shape = bios_cursor_shape();
    bool block = (shape.end_line - shape.start_line) >= 3;
    g_display->show(video_memory(), cur.row, cur.col, cursor_shape_hidden(shape), block);
    g_last_flush_ms = now_ms();
}

void keeper_loop() {
    std::unique_lock<std::mutex> lk(g_keeper_mutex);
    for (;;) {
        g_keeper_cv.wait_for(lk, std::chrono::milliseconds(50),
                             [] { return g_keeper_stop; });
        if (g_keeper_stop) return;
        // While the program waits for a key it keeps the screen current.
        g_keeper_cv.wait(lk, [] { return g_keeper_stop || !g_waiting_for_key.load(); });
        if (g_keeper_stop) return;
        if (now_ms() - g_last_flush_ms.load() < 50) continue;
        lk.unlock();
        {
            std::lock_guard<std::recursive_mutex> d(g_display_mutex);
            if (g_display != nullptr && g_terminal) show_now();
        }
        lk.lock();
    }
}

void stop_keeper() {
    if (!g_keeper.joinable()) return;
    {
        std::lock_guard<std::mutex> lk(g_keeper_mutex);
        g_keeper_stop = true;
    }
    g_keeper_cv.notify_all();
    if (g_keeper.get_id() != std::this_thread::get_id()) g_keeper.join();
    else g_keeper.detach();
}

void at_exit_shutdown() { display_shutdown(); }
}  // namespace

std::recursive_mutex& display_mutex() { return g_display_mutex; }

void display_open() {
    std::lock_guard<std::recursive_mutex> d(g_display_mutex);
    if (g_display != nullptr || g_shut) return;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(at_exit_shutdown);
        display_shutdown_hook = display_shutdown;
    }
    VideoDisplay* terminal = nullptr;
    if (isatty(STDOUT_FILENO)) terminal = terminal_display_start();
    if (terminal != nullptr) {
        g_display = terminal;
        g_terminal = true;
        g_keeper = std::thread(keeper_loop);
    } else {
        static HeadlessDisplay headless(true, std::getenv("NO_COLOR") == nullptr);
        g_display = &headless;
        g_terminal = false;
        headless_keyboard_start();
    }
    bios_equipment_word = g_display->colour() ? kEquipmentColour : kEquipmentMono;
}

void display_use(VideoDisplay* display) {
    std::lock_guard<std::recursive_mutex> d(g_display_mutex);
    g_display = display;
    g_terminal = false;
    g_shut = false;
}

VideoDisplay* active_display() { return g_display; }
bool display_is_terminal() { return g_terminal && g_display != nullptr; }

void screen_flush() {
    std::lock_guard<std::recursive_mutex> d(g_display_mutex);
    if (g_display == nullptr) return;
    show_now();
}

void screen_flush_if_due() {
    if (g_display == nullptr) return;
    if (now_ms() - g_last_flush_ms.load() >= 50) screen_flush();
}

void display_waiting_for_key(bool waiting) {
    if (g_waiting_for_key.exchange(waiting) && !waiting) g_keeper_cv.notify_one();
}

void display_bell() {
    std::lock_guard<std::recursive_mutex> d(g_display_mutex);
    if (g_display != nullptr) g_display->bell();
}

void display_shutdown() {
    stop_keeper();
    std::lock_guard<std::recursive_mutex> d(g_display_mutex);
    if (g_display == nullptr || g_shut) return;
    BiosCursor cur = bios_cursor_position();
    VideoDisplay* disp = g_display;
    g_shut = true;
    g_display = nullptr;
    disp->shutdown(video_memory(), cur.row, cur.col);
}

std::string screen_as_text() {
    std::string out;
    std::string pending_rows;
    const uint8_t* mem = video_memory();
    for (int r = 0; r < kScreenRows; ++r) {
        std::string line;
        int last = -1;
        for (int c = 0; c < kScreenCols; ++c) {
            uint8_t ch = mem[r * kRowBytes + c * 2];
            if (ch != ' ' && ch != 0 && ch != 0xFF) last = c;
        }
        for (int c = 0; c <= last; ++c) append_utf8(line, glyph_of(mem[r * kRowBytes + c * 2]));
        if (line.empty()) {
            pending_rows += '\n';
            continue;
        }
        if (!out.empty()) out += '\n';
        out += pending_rows;
        pending_rows.clear();
        out += line;
    }
    return out;
}

}  // namespace zam
