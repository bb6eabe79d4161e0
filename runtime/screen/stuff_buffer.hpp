#pragma once
// The stuff buffer (KEYBOARD "..."): 255 bytes and a fill count, read ahead
// of the keyboard.  An entry is one byte (a character key, never 0) or
// three bytes (0, then the 16-bit key code little-endian).  Entries leave
// from the front; the rest moves up.
//
// stuff_text: appends the string's characters as one-byte entries, as many
//   as fit; the rest is dropped silently.
// stuff_code: appends a three-byte entry; when fewer than 3 bytes are free
//   the code is dropped (the buffer never overflows).
// Stuffing switches the key source to key_source_hook until empty again.
#include <cstdint>

namespace zam {

inline constexpr int kStuffBufferBytes = 255;

void stuff_text(const char* text);
void stuff_code(uint16_t key);
// Bytes currently held.
int stuff_fill();
// The entry points installed in key_source_hook.
uint16_t stuffed_key_test();
uint16_t stuffed_key_read();
void stuff_clear();

}  // namespace zam
