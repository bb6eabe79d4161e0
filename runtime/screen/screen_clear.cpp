#include "runtime/screen/screen_clear.hpp"

#include "runtime/core/settings.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {

void clear_screen() {
    set_cursor_position(0, 0);
    video_reset(settings.standard_color);
}

void scroll_window(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t up) {
    auto b = [](uint16_t v) { return static_cast<uint8_t>(v > 0xFF ? 0xFF : v); };
    if (up == 1) bios_scroll_up(1, b(top), b(left), b(bottom), b(right), settings.standard_color);
    else bios_scroll_down(1, b(top), b(left), b(bottom), b(right), settings.standard_color);
}

}  // namespace zam
