// Display selection and flushing.
//
// States: none -> (display_open / display_use) -> active -> (display_shutdown)
// -> shut.  After shutdown writes go to the buffer only; nothing is shown.
#include "runtime/platform/video_display.hpp"

#include <time.h>
#include <unistd.h>

#include <cstdlib>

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
int64_t g_last_flush_ms = 0;

int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void at_exit_shutdown() { display_shutdown(); }
}  // namespace

void display_open() {
    if (g_display != nullptr || g_shut) return;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(at_exit_shutdown);
        display_shutdown_hook = display_shutdown;
    }
    VideoDisplay* terminal = nullptr;
    if (isatty(STDOUT_FILENO) && isatty(STDIN_FILENO)) terminal = terminal_display_start();
    if (terminal != nullptr) {
        g_display = terminal;
        g_terminal = true;
    } else {
        static HeadlessDisplay headless(true, std::getenv("NO_COLOR") == nullptr);
        g_display = &headless;
        g_terminal = false;
        headless_keyboard_start();
    }
    bios_equipment_word = g_display->colour() ? kEquipmentColour : kEquipmentMono;
}

void display_use(VideoDisplay* display) {
    g_display = display;
    g_terminal = false;
    g_shut = false;
}

VideoDisplay* active_display() { return g_display; }
bool display_is_terminal() { return g_terminal && g_display != nullptr; }

void screen_flush() {
    if (g_display == nullptr) return;
    BiosCursor cur = bios_cursor_position();
    CursorShape shape = bios_cursor_shape();
    bool block = (shape.end_line - shape.start_line) >= 3;
    g_display->show(video_memory(), cur.row, cur.col, cursor_shape_hidden(shape), block);
    g_last_flush_ms = now_ms();
}

void screen_flush_if_due() {
    if (g_display == nullptr) return;
    if (now_ms() - g_last_flush_ms >= 50) screen_flush();
}

void display_bell() {
    if (g_display != nullptr) g_display->bell();
}

void display_shutdown() {
    if (g_display == nullptr || g_shut) return;
    BiosCursor cur = bios_cursor_position();
    VideoDisplay* d = g_display;
    g_shut = true;
    g_display = nullptr;
    d->shutdown(video_memory(), cur.row, cur.col);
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
