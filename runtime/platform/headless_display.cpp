// The headless display and the scripted keyboard of tests.
#include "runtime/platform/headless_display.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "runtime/platform/key_decoder.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/platform/video_glyphs.hpp"

namespace zam {

namespace {

// BIOS word of a runtime key code.
uint16_t bios_word_of(uint16_t key) {
    if (key & 0x8000) return static_cast<uint16_t>((key & 0xFF) << 8);
    uint8_t ch = static_cast<uint8_t>(key);
    switch (ch) {
        case 0x08: return 0x0E08;
        case 0x09: return 0x0F09;
        case 0x0D: return 0x1C0D;
        case 0x1B: return 0x011B;
        default: break;
    }
    if (ch >= 1 && ch <= 26) return static_cast<uint16_t>(scan_code_for_char('A' + ch - 1) << 8 | ch);
    return static_cast<uint16_t>(scan_code_for_char(ch) << 8 | ch);
}

// Keys come only from the script; a wait with nothing scripted is the end
// of the script.  The device never sleeps, so tests stay fast: only a
// blocking read or a long run of empty polls (a program polling in a loop)
// counts as waiting.
class ScriptKeyboard : public KeyboardDevice {
public:
    bool pump(int timeout_ms) override {
        if (decoder.empty() == false) {
            while (auto k = decoder.next(1 << 30)) keyboard_queue_push(k->bios_word, k->modifiers);
            return true;
        }
        if (timeout_ms == 0) return true;
        if (timeout_ms > 0 && ++empty_waits < 200) return true;
        empty_waits = 0;
        if (on_exhausted) {
            auto action = on_exhausted;
            action();
        } else {
            keyboard_request_quit();
        }
        return true;
    }
    KeyDecoder decoder;
    std::function<void()> on_exhausted;
    int empty_waits = 0;
};

ScriptKeyboard g_script;

}  // namespace

HeadlessDisplay::HeadlessDisplay(bool print_at_shutdown, bool colour)
    : print_at_shutdown_(print_at_shutdown), colour_(colour) {}

void HeadlessDisplay::show(const uint8_t* cells, uint8_t, uint8_t, bool hidden, bool) {
    ++flushes;
    for (int i = 0; i < 4000; i += 2) {
        if (!have_shown_ || shown[i] != cells[i] || shown[i + 1] != cells[i + 1]) ++cells_sent;
    }
    std::memcpy(shown, cells, sizeof shown);
    have_shown_ = true;
    cursor_hidden = hidden;
}

void HeadlessDisplay::shutdown(const uint8_t*, uint8_t, uint8_t) {
    if (!print_at_shutdown_) return;
    std::string text = screen_as_text();
    std::fflush(stdout);
    if (!text.empty()) {
        text += '\n';
        const char* p = text.data();
        std::size_t n = text.size();
        while (n > 0) {
            ssize_t w = write(STDOUT_FILENO, p, n);
            if (w <= 0) break;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }
}

void headless_push_keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) headless_push_key(k);
}

void headless_push_key(uint16_t key) { keyboard_queue_push(bios_word_of(key)); }

void headless_push_bytes(std::string_view bytes) {
    g_script.decoder.feed(bytes);
    while (auto k = g_script.decoder.next(1 << 30)) keyboard_queue_push(k->bios_word, k->modifiers);
}

void headless_on_exhausted(std::function<void()> action) { g_script.on_exhausted = std::move(action); }

std::string screen_row_text(int row) {
    std::string out;
    int last = -1;
    for (int c = 0; c < kScreenCols; ++c) {
        uint8_t ch = cell_char(static_cast<uint16_t>(row), static_cast<uint16_t>(c));
        if (ch != ' ' && ch != 0) last = c;
    }
    for (int c = 0; c <= last; ++c)
        append_utf8(out, glyph_of(cell_char(static_cast<uint16_t>(row), static_cast<uint16_t>(c))));
    return out;
}

HeadlessScope::HeadlessScope(bool colour)
    : display(false, colour), previous_(active_display()), previous_equipment_(bios_equipment_word) {
    video_reset(0x07);
    bios_set_cursor_position(0, 0);
    bios_set_cursor_shape(6, 7);
    bios_equipment_word = colour ? kEquipmentColour : kEquipmentMono;
    keyboard_reset();
    bios_keyboard_flags = 0;
    g_script.on_exhausted = nullptr;
    g_script.empty_waits = 0;
    keyboard_use(&g_script);
    display_use(&display);
}

HeadlessScope::~HeadlessScope() {
    display_use(previous_);
    keyboard_use(nullptr);
    keyboard_reset();
    bios_equipment_word = previous_equipment_;
}

}  // namespace zam
