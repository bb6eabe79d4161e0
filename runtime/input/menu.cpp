// MENU TO and its highlight loop.
#include "runtime/input/menu.hpp"

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/input/prompt_list.hpp"
#include "runtime/screen/frame.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/stuff_buffer.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {

namespace {

void highlight(uint16_t position, uint16_t routine_flag, HighlightRoutine routine) {
    PromptItem it;
    if (!prompt_at(position, it)) return;
    prompt_show(it.value, 1);
    if (it.message[0] != '\0') {
        uint16_t r = settings.message_row;
        set_cursor_position(r, 0);
        frame_region(r, 0, r, 79, 1, 0);
        set_cursor_position(r, 0);
        console_put_string(it.message);
    }
    if (routine_flag == 1 && routine != nullptr) routine(it.value);
}

// The highlight loop; answers how many keys it read.
int choose(int16_t& variable, uint16_t routine_flag, HighlightRoutine routine) {
    if (!prompt_list_exists()) {
        runtime_error(310);
        return 0;
    }
    uint16_t count = prompt_count();
    uint16_t at = prompt_position(static_cast<uint16_t>(variable));
    if (at == 0) {
        PromptItem first;
        if (!prompt_at(1, first)) {
            runtime_error(272);
            return 0;
        }
        at = 1;
    }
    highlight(at, routine_flag, routine);
    int keys = 0;
    for (;;) {
        // inkey's empty test sleeps briefly in the platform: no busy wait.
        uint16_t k;
        while ((k = inkey()) == 0) {
        }
        ++keys;
        bool forward = k == key::down || k == key::right;
        bool backward = k == key::up || k == key::left;
        if (!forward && !backward) break;
        if (count == 1) {
            highlight(at, routine_flag, routine);
            continue;
        }
        uint16_t cand = forward ? (at == count ? 1 : at + 1) : (at == 1 ? count : at - 1);
        PromptItem cur, next;
        prompt_at(at, cur);
        prompt_at(cand, next);
        bool vertical = k == key::down || k == key::up;
        bool elsewhere = vertical ? next.row != cur.row : next.col != cur.col;
        if (!elsewhere) break;
        prompt_show(cur.value, 0);
        at = cand;
        highlight(at, routine_flag, routine);
    }
    PromptItem it;
    prompt_at(at, it);
    variable = static_cast<int16_t>(it.value);
    return keys;
}

uint16_t partner(uint16_t arrow) {
    switch (arrow) {
    case key::down: return key::right;
    case key::right: return key::down;
    case key::left: return key::up;
    default: return key::left;  // up
    }
}

}  // namespace

void menu_choose(int16_t& variable, uint16_t routine_flag, HighlightRoutine routine) {
    choose(variable, routine_flag, routine);
}

void menu_to(uint16_t keep, HighlightRoutine routine, uint16_t routine_flag, int16_t& variable) {
    bool exchanging = false;  // the last round stuffed an arrow's partner
    for (;;) {
        int keys = choose(variable, routine_flag, routine);
        uint16_t k = last_key_code();
        bool handed_back = exchanging && keys == 1;
        exchanging = false;
        if (k == key::enter) break;
        if (k == key::esc) {
            variable = 0;
            break;
        }
        if (k == key::pgdn || k == key::pgup) continue;
        if (k == key::down || k == key::right || k == key::left || k == key::up) {
            // The partner came straight back: two items share row and
            // column, and the exchange would never end.  Ignore the key.
            if (handed_back) continue;
            stuff_code(partner(k));
            exchanging = true;
            continue;
        }
        if (k == key::home) {
            uint16_t first = first_prompt_value();
            if (static_cast<uint16_t>(variable) != first) {
                prompt_show(static_cast<uint16_t>(variable), 0);
                variable = static_cast<int16_t>(first);
                prompt_show(first, 1);
            }
            continue;
        }
        if (k == key::end) {
            stuff_code(key::home);
            stuff_code(key::left);
            continue;
        }
        if (k >= 0xFF) continue;
        uint16_t match = prompt_by_letter(k, static_cast<uint16_t>(variable));
        if (match == 0xFFFF) continue;
        stuff_code(key::esc);
        variable = static_cast<int16_t>(match);
        choose(variable, 0, nullptr);
        stuff_code(k);
        read_key();
        break;
    }
    if (keep != 1) prompt_release();
}

}  // namespace zam
