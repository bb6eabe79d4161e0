#pragma once
// Turns raw terminal input bytes into BIOS key words (keyboard_bios.hpp).
//
// What arrives and what it becomes:
//   printable ASCII            -> the character (scan code of the US layout)
//   UTF-8 sequences            -> the code page 437 character (ä ö ü ß é ...);
//                                 a character without one (the euro sign) is
//                                 dropped like a rejected key
//   CR 0Dh / LF 0Ah            -> Enter 1C0Dh / Ctrl-J 240Ah
//   7Fh or 08h                 -> Backspace 0E08h
//   09h                        -> Tab 0F09h; CSI Z / kcbt -> Shift-Tab 0F00h
//   other control bytes        -> Ctrl letters 01h-1Ah (Ctrl-S, Ctrl-Q,
//                                 Ctrl-C, Ctrl-Z are keys), NUL -> Ctrl-2 0300h
//   Esc alone                  -> Esc 011Bh, once `esc_delay_ms` passed
//                                 without a following byte
//   Esc + letter / digit       -> Alt-letter / Alt-digit (scan code, char 0)
//   escape sequences           -> cursor block, F1-F12 with Shift/Ctrl/Alt,
//                                 Ctrl-Left/Right/Home/End/PgUp/PgDn: first
//                                 from the terminfo strings added with
//                                 `add_sequence` (kcuu1 ... kLFT5, kRIT5,
//                                 kHOM5, kEND5 ...), then the built-in
//                                 sequences of the common terminals, then the
//                                 xterm modifier form CSI 1;m X / CSI n;m ~
//   unknown CSI/SS3 sequences  -> swallowed whole (never typed as text)
// A high byte is never read as Alt (the terminal's 8-bit meta mode is not
// used; Meta sends Esc instead).
//
// The decoder is pure: `feed` bytes, then `next` with the time since the
// last byte arrived; it says when it needs more time to decide (an Esc or
// an incomplete sequence).  Owns only its pending bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zam {

struct DecodedKey {
    uint16_t bios_word;   // scan << 8 | char
    uint8_t modifiers;    // flag-byte bits: 08h Alt, 04h Ctrl, 01h Shift
};

class KeyDecoder {
public:
    KeyDecoder();
    // Sequences (e.g. from terminfo) that win over the built-in table.
    void add_sequence(std::string_view bytes, uint16_t bios_word, uint8_t modifiers = 0);
    void feed(std::string_view bytes);
    // Decode the next key.  `quiet_ms` is how long no byte has arrived;
    // an ambiguous prefix (Esc, partial sequence, partial UTF-8) is decided
    // only once quiet_ms >= esc_delay_ms.  Returns nothing when no complete
    // key is pending; `needs_time` then tells whether waiting could help.
    std::optional<DecodedKey> next(int quiet_ms);
    bool needs_time() const;
    bool empty() const { return pending_.empty(); }
    int esc_delay_ms = 25;

private:
    struct Seq { std::string bytes; uint16_t word; uint8_t mods; };
    std::vector<Seq> terminfo_;
    std::vector<Seq> builtin_;
    std::string pending_;
    bool needs_time_ = false;
    std::optional<DecodedKey> decode_escape(int quiet_ms, bool& consumed_any);
};

// Scan code that the US layout gives a character key (0 when unknown).
uint8_t scan_code_for_char(uint8_t ch);

}  // namespace zam
