#include "runtime/screen/display_list.hpp"

#include "runtime/core/settings.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {

DisplayListHook display_list_hook = nullptr;

void console_module_init() {
    display_list_hook = draw_display_list;
    console_init();
}

namespace {
uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

// The original waits for the CGA's horizontal retrace before each cell to
// avoid snow; a terminal has no snow, so cells are stored directly.
void draw_display_list(const uint8_t* list) {
    if (list == nullptr) return;
    uint8_t* mem = video_memory();
    uint16_t pos = 0;
    uint8_t attr = settings.standard_color;
    auto put = [&](uint8_t ch) {
        mem[pos] = ch;
        mem[static_cast<uint16_t>(pos + 1)] = attr;
    };
    for (const uint8_t* p = list;;) {
        switch (*p) {
            case 0x00:
                return;
            case 0x01:
                attr = settings.standard_color;
                p += 2;
                break;
            case 0x05:
                attr = settings.enhanced_color;
                p += 2;
                break;
            case 0x02:
                pos = word_at(p + 1);
                p += 3;
                break;
            case 0x03: {
                uint16_t count = word_at(p + 1);
                uint8_t ch = p[3];
                for (uint16_t i = 0; i < count; ++i) {
                    put(ch);
                    pos = static_cast<uint16_t>(pos + 2);
                }
                p += 4;
                break;
            }
            case 0x04: {
                uint16_t count = word_at(p + 1);
                uint8_t ch = p[3];
                uint16_t stride = word_at(p + 4);
                for (uint16_t i = 0; i < count; ++i) {
                    put(ch);
                    pos = static_cast<uint16_t>(pos + stride);
                }
                p += 6;
                break;
            }
            default:
                put(*p);
                pos = static_cast<uint16_t>(pos + 2);
                ++p;
                break;
        }
    }
}

}  // namespace zam
