// The stuff buffer: bytes[0 .. fill) hold the entries, oldest first.
#include "runtime/screen/stuff_buffer.hpp"

#include <cstring>

namespace zam {

namespace {
uint8_t g_bytes[kStuffBufferBytes];
int g_fill = 0;

uint16_t front(int& size) {
    if (g_bytes[0] != 0) {
        size = 1;
        return g_bytes[0];
    }
    size = 3;
    return static_cast<uint16_t>(g_bytes[1] | (g_bytes[2] << 8));
}
}  // namespace

void stuff_text(const char* text) {
    if (text == nullptr) return;
    for (const char* p = text; *p && g_fill < kStuffBufferBytes; ++p)
        g_bytes[g_fill++] = static_cast<uint8_t>(*p);
}

void stuff_code(uint16_t key) {
    // A code of 0 would read as "no key" while the buffer is not empty.
    if (key == 0 || g_fill + 3 > kStuffBufferBytes) return;
    g_bytes[g_fill++] = 0;
    g_bytes[g_fill++] = static_cast<uint8_t>(key);
    g_bytes[g_fill++] = static_cast<uint8_t>(key >> 8);
}

int stuff_fill() { return g_fill; }

uint16_t stuffed_key_test() {
    if (g_fill == 0) return 0;
    int size;
    return front(size);
}

uint16_t stuffed_key_read() {
    if (g_fill == 0) return 0;
    int size;
    uint16_t key = front(size);
    std::memmove(g_bytes, g_bytes + size, static_cast<std::size_t>(g_fill - size));
    g_fill -= size;
    return key;
}

void stuff_clear() { g_fill = 0; }

}  // namespace zam
