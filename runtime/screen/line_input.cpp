// The one-line editor.  The text is the NUL-terminated content of the
// buffer, at most `length` characters; `pos` is the cursor's index into it
// and the screen position is the field start plus pos cells.
#include "runtime/screen/line_input.hpp"

#include <cstring>

#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/key_class.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {

namespace {

void place_cursor(uint16_t offset) {
    console_cursor = offset;
    bios_set_cursor_position(static_cast<uint8_t>(offset / kRowBytes),
                             static_cast<uint8_t>((offset % kRowBytes) / 2));
}

// Redraw text[from .. n) and `blanks` cells after it, then put the cursor back.
void redraw(const char* text, int from, int n, int blanks, uint16_t start, int pos) {
    console_cursor = static_cast<uint16_t>(start + from * 2);
    for (int i = from; i < n; ++i) console_put_char(static_cast<uint8_t>(text[i]));
    for (int i = 0; i < blanks; ++i) console_put_char(' ');
    place_cursor(static_cast<uint16_t>(start + pos * 2));
}

}  // namespace

uint16_t line_input(char* buffer, uint16_t length) {
    if (buffer == nullptr || length == 0) return 0;
    const uint16_t start = console_cursor;
    const int last = length - 1;
    int n = static_cast<int>(strnlen(buffer, length));
    int pos = 0;
    for (;;) {
        const uint16_t key = wait_key();
        if (key == 0x1B) return 0;
        if (key == 0x0D) return 1;
        if (key == 0x09) continue;
        const KeyClass kc = key_class(key);
        if (key == 0x08) {
            if (pos == 0) continue;
            --pos;
            std::memmove(buffer + pos, buffer + pos + 1, static_cast<size_t>(n - pos - 1));
            buffer[--n] = '\0';
            redraw(buffer, pos, n, 1, start, pos);
            continue;
        }
        if (kc.key_class == 0) {
            const char ch = static_cast<char>(kc.code);
            if (bios_keyboard_flags & 0x80) {
                const int keep = (n < length ? n : last) - pos;  // characters that move right
                if (keep > 0) std::memmove(buffer + pos + 1, buffer + pos, static_cast<size_t>(keep));
                if (n < length) ++n;
                buffer[pos] = ch;
                if (n < length) buffer[n] = '\0';
                redraw(buffer, pos, n, 0, start, pos);
            } else {
                buffer[pos] = ch;
                if (pos >= n) {
                    n = pos + 1;
                    if (n < length) buffer[n] = '\0';
                }
                place_cursor(static_cast<uint16_t>(start + pos * 2));
                console_put_char(static_cast<uint8_t>(ch));
            }
            if (pos < last) ++pos;
            place_cursor(static_cast<uint16_t>(start + pos * 2));
            continue;
        }
        if (kc.key_class != 1) continue;
        auto can_go_right = [&] {
            const uint16_t next = static_cast<uint16_t>(start + (pos + 1) * 2);
            return pos < last && pos < n && next < kScreenBytes;
        };
        switch (kc.code | 0x20) {
            case 'g':  // Home
                pos = 0;
                break;
            case 'k':  // Left
                if (pos > 0) --pos;
                break;
            case 'm':  // Right
                if (can_go_right()) ++pos;
                break;
            case 'o':  // End
                while (can_go_right()) ++pos;
                break;
            case 's':  // Del
                if (pos < n) {
                    std::memmove(buffer + pos, buffer + pos + 1, static_cast<size_t>(n - pos - 1));
                    buffer[--n] = '\0';
                    redraw(buffer, pos, n, 1, start, pos);
                }
                break;
            default:
                break;
        }
        place_cursor(static_cast<uint16_t>(start + pos * 2));
    }
}

}  // namespace zam
