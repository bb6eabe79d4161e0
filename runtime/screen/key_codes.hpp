#pragma once
// Runtime key codes (16 bits): a character key is its code page 437 code
// (1-255), a key without a character is 8000h plus its BIOS scan code.
// 0 means no key.
#include <cstdint>

namespace zam {

namespace key {
inline constexpr uint16_t none = 0;
inline constexpr uint16_t ctrl_a = 0x01, ctrl_b = 0x02, ctrl_c = 0x03, ctrl_d = 0x04,
                          ctrl_e = 0x05, ctrl_f = 0x06, ctrl_g = 0x07, ctrl_h = 0x08,
                          ctrl_i = 0x09, ctrl_j = 0x0A, ctrl_k = 0x0B, ctrl_l = 0x0C,
                          ctrl_m = 0x0D, ctrl_n = 0x0E, ctrl_o = 0x0F, ctrl_p = 0x10,
                          ctrl_q = 0x11, ctrl_r = 0x12, ctrl_s = 0x13, ctrl_t = 0x14,
                          ctrl_u = 0x15, ctrl_v = 0x16, ctrl_w = 0x17, ctrl_x = 0x18,
                          ctrl_y = 0x19, ctrl_z = 0x1A;
inline constexpr uint16_t backspace = 0x08, tab = 0x09, enter = 0x0D, esc = 0x1B, space = 0x20;
inline constexpr uint16_t extended = 0x8000;
inline constexpr uint16_t shift_tab = 0x800F;
inline constexpr uint16_t ctrl_2 = 0x8003;
inline constexpr uint16_t home = 0x8047, up = 0x8048, pgup = 0x8049, left = 0x804B,
                          right = 0x804D, end = 0x804F, down = 0x8050, pgdn = 0x8051,
                          ins = 0x8052, del = 0x8053;
inline constexpr uint16_t f1 = 0x803B, f2 = 0x803C, f3 = 0x803D, f4 = 0x803E, f5 = 0x803F,
                          f6 = 0x8040, f7 = 0x8041, f8 = 0x8042, f9 = 0x8043, f10 = 0x8044;
inline constexpr uint16_t f11 = 0x8085, f12 = 0x8086;
// Shift-F1..F10 8054h.., Ctrl-F1..F10 805Eh.., Alt-F1..F10 8068h..
inline constexpr uint16_t shift_f1 = 0x8054, ctrl_f1 = 0x805E, alt_f1 = 0x8068;
inline constexpr uint16_t ctrl_left = 0x8073, ctrl_right = 0x8074, ctrl_end = 0x8075,
                          ctrl_pgdn = 0x8076, ctrl_home = 0x8077, ctrl_pgup = 0x8084;
// Alt-1 .. Alt-0: 8078h .. 8081h; Alt-'-' 8082h, Alt-'=' 8083h.
inline constexpr uint16_t alt_1 = 0x8078;
// Alt letters (8000h + scan code of the letter key).
inline constexpr uint16_t alt_q = 0x8010, alt_w = 0x8011, alt_e = 0x8012, alt_r = 0x8013,
                          alt_t = 0x8014, alt_y = 0x8015, alt_u = 0x8016, alt_i = 0x8017,
                          alt_o = 0x8018, alt_p = 0x8019, alt_a = 0x801E, alt_s = 0x801F,
                          alt_d = 0x8020, alt_f = 0x8021, alt_g = 0x8022, alt_h = 0x8023,
                          alt_j = 0x8024, alt_k = 0x8025, alt_l = 0x8026, alt_z = 0x802C,
                          alt_x = 0x802D, alt_c = 0x802E, alt_v = 0x802F, alt_b = 0x8030,
                          alt_n = 0x8031, alt_m = 0x8032;
}  // namespace key

// Alt code of a letter 'a'..'z' / 'A'..'Z' (0 when not a letter).
uint16_t alt_letter_key(uint8_t letter);

// BIOS key word (scan << 8 | char) -> runtime key code: char 0 gives
// 8000h + scan, any other char the char.
inline constexpr uint16_t key_from_bios(uint16_t word) {
    return (word & 0xFF) == 0 ? static_cast<uint16_t>(0x8000 | (word >> 8)) : (word & 0xFF);
}

// A readable name of a key for the key-code viewer ("Left", "Ctrl-Right",
// "F1", "Alt-A"); empty for character keys.
const char* key_name(uint16_t key);

}  // namespace zam
