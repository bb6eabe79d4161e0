// The PROMPT list: items laid out field by field in one fixed arena block.
//
// Item layout (little-endian): size 16, row 16, column 16, value 16, prompt
// text NUL, message text NUL; a size of 0 ends the list.
//
// States: no list (handle 0) --prompt_add--> list with items
//         --prompt_release--> no list.
#include "runtime/input/prompt_list.hpp"

#include <cstring>

#include "runtime/core/arena.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/screen/colour.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {

namespace {

uint32_t handle_ = 0;     // arena segment of the list block; 0 = no list
uint16_t count_ = 0;      // prompt_count
uint32_t capacity_ = 0;   // bytes of the block in use as the store

constexpr uint16_t kItemHeader = 8;
constexpr uint16_t kRoomForItem = 520;  // largest item: 8 + 256 + 256

uint8_t* base() { return static_cast<uint8_t*>(mem_pointer(handle_)); }

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

PromptItem item_at(const uint8_t* p) {
    PromptItem it;
    it.row = get16(p + 2);
    it.col = get16(p + 4);
    it.value = get16(p + 6);
    it.prompt = reinterpret_cast<const char*>(p + kItemHeader);
    it.message = it.prompt + std::strlen(it.prompt) + 1;
    return it;
}

// Offset of the end marker.
uint32_t end_offset() {
    const uint8_t* b = base();
    uint32_t at = 0;
    for (uint16_t size; (size = get16(b + at)) != 0;) at += size;
    return at;
}

std::size_t bounded_length(const char* s) {
    std::size_t n = 0;
    while (n < 255 && s[n] != '\0') ++n;
    return n;
}

void draw(const PromptItem& it, bool highlighted) {
    set_cursor_position(it.row, it.col);
    if (highlighted) swap_colors();
    console_put_string(it.prompt);
    if (highlighted) swap_colors();
}

uint16_t fold(uint16_t key) {
    switch (key) {
    case 0x84: return 0x8E;
    case 0x94: return 0x99;
    case 0x81: return 0x9A;
    default: return static_cast<uint16_t>(key & ~0x0020u);
    }
}

}  // namespace

uint16_t prompt_count() { return count_; }
bool prompt_list_exists() { return handle_ != 0; }

bool prompt_at(uint16_t n, PromptItem& out) {
    if (handle_ == 0 || n == 0) return false;
    const uint8_t* b = base();
    uint32_t at = 0;
    for (uint16_t k = 1;; ++k) {
        uint16_t size = get16(b + at);
        if (size == 0) return false;
        if (k == n) {
            out = item_at(b + at);
            return true;
        }
        at += size;
    }
}

uint16_t prompt_position(uint16_t value) {
    if (handle_ == 0) return 0;
    const uint8_t* b = base();
    uint32_t at = 0;
    for (uint16_t k = 1;; ++k) {
        uint16_t size = get16(b + at);
        if (size == 0) return 0;
        if (get16(b + at + 6) == value) return k;
        at += size;
    }
}

bool find_prompt(uint16_t value, PromptItem& out) {
    uint16_t n = prompt_position(value);
    return n != 0 && prompt_at(n, out);
}

void prompt_add(const char* prompt, const char* message, uint16_t value) {
    if (prompt == nullptr) prompt = "";
    if (handle_ == 0) {
        capacity_ = settings.prompt_store_size;
        // Two bytes more than the store so the end marker behind a largest
        // item that just passed the room check still lies inside the block.
        ArenaGrant g = alloc_fixed(paragraphs_for(capacity_ + 2));
        handle_ = g.segment;
        count_ = 0;
        put16(base(), 0);
    }
    uint32_t at = end_offset();
    ++count_;
    if (at + kRoomForItem >= capacity_) {
        runtime_error(271);
        --count_;
        return;
    }
    std::size_t plen = bounded_length(prompt);
    std::size_t mlen = message != nullptr ? bounded_length(message) : 0;
    uint16_t size = static_cast<uint16_t>(kItemHeader + plen + 1 + mlen + 1);
    uint8_t* p = base() + at;
    put16(p, size);
    put16(p + 2, row());
    put16(p + 4, col());
    put16(p + 6, value == 0xFFFF ? count_ : value);
    std::memcpy(p + kItemHeader, prompt, plen);
    p[kItemHeader + plen] = 0;
    if (mlen != 0) std::memcpy(p + kItemHeader + plen + 1, message, mlen);
    p[kItemHeader + plen + 1 + mlen] = 0;
    put16(p + size, 0);
    draw(item_at(p), false);
}

void prompt_release() {
    count_ = 0;
    if (handle_ != 0) {
        mem_free(handle_);
        handle_ = 0;
    }
}

void prompt_show(uint16_t value, uint16_t highlight) {
    PromptItem it;
    if (find_prompt(value, it)) draw(it, highlight == 1);
}

uint16_t first_prompt_value() {
    if (handle_ == 0) {
        runtime_error(310);
        return 0xFFFF;
    }
    PromptItem it;
    return prompt_at(1, it) ? it.value : 0xFFFF;
}

uint16_t last_prompt_value() {
    PromptItem it;
    uint16_t value = 0xFFFF;
    for (uint16_t n = 1; prompt_at(n, it); ++n) value = it.value;
    return value;
}

uint16_t prompt_by_letter(uint16_t key, uint16_t highlighted) {
    uint16_t folded = fold(key);
    PromptItem it;
    for (uint16_t n = 1; prompt_at(n, it); ++n) {
        const char* p = it.prompt;
        while (*p == ' ') ++p;
        // An all-blank prompt has no first letter (a blank key must not
        // match it through the fold).
        if (*p == '\0') continue;
        if (fold(static_cast<uint8_t>(*p)) == folded) {
            prompt_show(highlighted, 0);
            return it.value;
        }
    }
    return 0xFFFF;
}

void set_message_row(const int16_t* row) {
    if (row != nullptr) settings.message_row = static_cast<uint16_t>(*row);
}

void set_message_row(int16_t row) { settings.message_row = static_cast<uint16_t>(row); }

}  // namespace zam
