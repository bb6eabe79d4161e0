// The list module's pick list: a scrolling light bar over a string list.
//
// State: `choice` (the highlighted entry, 1-based) and `first` (the entry on
// the window's top row); invariant first <= choice < first + height.  Down
// and Up move one entry and scroll the window by one row when the choice
// would leave it; PgDn, PgUp, Home and End move further and redraw.
#include <cstring>

#include "apps/adressbuch/adr_procedures.hpp"
#include "runtime/screen/colour.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/screen_clear.hpp"
#include "runtime/values/string_functions.hpp"

namespace zam::adr {

namespace {

struct PickWindow {
    StringList* list;
    std::uint16_t top, left, bottom, right;
    std::int32_t count;
    std::int32_t height;

    // Entry `n` on its row, cut or padded to the window width; the choice
    // with standard and enhanced colour exchanged.
    void draw(std::int32_t n, std::int32_t first, bool highlighted) const {
        if (n < first || n >= first + height) return;
        char text[kCharBufferSize] = {};
        if (n >= 1 && n <= count) strlist_get(text, list, static_cast<std::uint32_t>(n));
        const int width = right - left + 1;
        char shown[kCharBufferSize];
        std::size_t len = std::strlen(text);
        if (len > static_cast<std::size_t>(width)) len = static_cast<std::size_t>(width);
        std::memcpy(shown, text, len);
        std::memset(shown + len, ' ', static_cast<std::size_t>(width) - len);
        shown[width] = '\0';
        if (highlighted) swap_colors();
        say(static_cast<std::uint16_t>(top + (n - first)), left, shown);
        if (highlighted) swap_colors();
    }
    void draw_all(std::int32_t first, std::int32_t choice) const {
        for (std::int32_t n = first; n < first + height; ++n) draw(n, first, n == choice);
    }
};

}  // namespace

std::int16_t pick_list(StringList* list, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                       std::uint16_t right, std::int16_t start) {
    PickWindow w{list, top, left, bottom, right, static_cast<std::int32_t>(strlist_count(list)),
                 bottom - top + 1};
    if (w.count == 0 || w.height <= 0) return 0;
    std::int32_t choice = start < 1 ? 1 : (start > w.count ? w.count : start);
    std::int32_t first = choice > w.height ? choice - w.height + 1 : 1;
    w.draw_all(first, choice);
    for (;;) {
        const std::uint16_t k = wait_key();
        switch (k) {
        case key::down:
            if (choice < w.count) {
                w.draw(choice, first, false);
                ++choice;
                if (choice >= first + w.height) {
                    scroll_window(top, left, bottom, right, 1);
                    ++first;
                }
                w.draw(choice, first, true);
            }
            break;
        case key::up:
            if (choice > 1) {
                w.draw(choice, first, false);
                --choice;
                if (choice < first) {
                    scroll_window(top, left, bottom, right, 0);
                    --first;
                }
                w.draw(choice, first, true);
            }
            break;
        case key::pgdn:
            choice = choice + w.height > w.count ? w.count : choice + w.height;
            if (choice >= first + w.height) first = choice - w.height + 1;
            w.draw_all(first, choice);
            break;
        case key::pgup:
            choice = choice - w.height < 1 ? 1 : choice - w.height;
            if (choice < first) first = choice;
            w.draw_all(first, choice);
            break;
        case key::home:
            choice = 1;
            first = 1;
            w.draw_all(first, choice);
            break;
        case key::end:
            choice = w.count;
            first = w.count > w.height ? w.count - w.height + 1 : 1;
            w.draw_all(first, choice);
            break;
        case key::enter:
            return static_cast<std::int16_t>(choice);
        case key::esc:
            return 0;
        default:
            break;
        }
    }
}

}  // namespace zam::adr
