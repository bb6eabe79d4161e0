// Raw terminal bytes -> BIOS key words.
//
// The decoder keeps the bytes not yet decided in `pending_`.  A key is
// decided as soon as its bytes are complete and no longer sequence could
// still follow; an Esc, an incomplete escape sequence or an incomplete
// UTF-8 character waits until the line has been quiet for esc_delay_ms.
// Why Esc timing: terminals send Alt-x and the cursor keys as Esc plus more
// bytes, and only the gap tells a typed Esc from the start of a sequence.
#include "runtime/platform/key_decoder.hpp"

#include <cstring>

#include "runtime/platform/video_glyphs.hpp"

namespace zam {

namespace {

constexpr uint8_t kShift = 0x01, kCtrl = 0x04, kAlt = 0x08;

// Scan codes of the US layout for the printable ASCII range 20h..7Eh.
constexpr uint8_t kAsciiScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

// The cursor block: base scan code and its Ctrl and Alt forms.
struct CursorKey { uint8_t base, ctrl, alt; };
constexpr CursorKey kHome{0x47, 0x77, 0x97}, kUp{0x48, 0x8D, 0x98}, kPgUp{0x49, 0x84, 0x99},
    kLeft{0x4B, 0x73, 0x9B}, kRight{0x4D, 0x74, 0x9D}, kEnd{0x4F, 0x75, 0x9F},
    kDown{0x50, 0x91, 0xA0}, kPgDn{0x51, 0x76, 0xA1}, kIns{0x52, 0x92, 0xA2},
    kDel{0x53, 0x93, 0xA3};

DecodedKey cursor_key(const CursorKey& k, uint8_t mods) {
    uint8_t scan = (mods & kAlt) ? k.alt : (mods & kCtrl) ? k.ctrl : k.base;
    return {static_cast<uint16_t>(scan << 8), mods};
}

// Function key n (1..12) with modifiers.
DecodedKey function_key(int n, uint8_t mods) {
    uint8_t scan;
    if (n <= 10) {
        uint8_t base = static_cast<uint8_t>(0x3B + n - 1);
        scan = (mods & kAlt) ? base + 0x2D : (mods & kCtrl) ? base + 0x23
             : (mods & kShift) ? base + 0x19 : base;
    } else {
        uint8_t k = static_cast<uint8_t>(n - 11);  // 0 = F11, 1 = F12
        scan = (mods & kAlt) ? 0x8B + k : (mods & kCtrl) ? 0x89 + k
             : (mods & kShift) ? 0x87 + k : 0x85 + k;
    }
    return {static_cast<uint16_t>(scan << 8), mods};
}

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
uint8_t xterm_mods(int param) {
    if (param < 2) return 0;
    int bits = param - 1;
    uint8_t m = 0;
    if (bits & 1) m |= kShift;
    if (bits & 2) m |= kAlt;
    if (bits & 4) m |= kCtrl;
    if (bits & 8) m |= kAlt;
    return m;
}

// Key of a final letter of CSI or SS3 (A-D, H, F, P-S, Z, E).
bool letter_key(char final, uint8_t mods, DecodedKey& out) {
    switch (final) {
        case 'A': out = cursor_key(kUp, mods); return true;
        case 'B': out = cursor_key(kDown, mods); return true;
        case 'C': out = cursor_key(kRight, mods); return true;
        case 'D': out = cursor_key(kLeft, mods); return true;
        case 'H': out = cursor_key(kHome, mods); return true;
        case 'F': out = cursor_key(kEnd, mods); return true;
        case 'P': case 'Q': case 'R': case 'S':
            out = function_key(final - 'P' + 1, mods);
            return true;
        case 'Z': out = {0x0F00, static_cast<uint8_t>(mods | kShift)}; return true;
        default: return false;
    }
}

// Key of CSI n ~.
bool tilde_key(int n, uint8_t mods, DecodedKey& out) {
    switch (n) {
        case 1: case 7: out = cursor_key(kHome, mods); return true;
        case 2: out = cursor_key(kIns, mods); return true;
        case 3: out = cursor_key(kDel, mods); return true;
        case 4: case 8: out = cursor_key(kEnd, mods); return true;
        case 5: out = cursor_key(kPgUp, mods); return true;
        case 6: out = cursor_key(kPgDn, mods); return true;
        case 11: case 12: case 13: case 14: case 15: out = function_key(n - 10, mods); return true;
        case 17: case 18: case 19: case 20: case 21: out = function_key(n - 11, mods); return true;
        case 23: case 24: out = function_key(n - 12, mods); return true;
        default: return false;
    }
}

uint16_t char_word(uint8_t ch) { return static_cast<uint16_t>(scan_code_for_char(ch) << 8 | ch); }

// Control bytes (00h-1Fh, 7Fh) typed alone.
DecodedKey control_key(uint8_t b) {
    switch (b) {
        case 0x00: return {0x0300, kCtrl};
        case 0x08: case 0x7F: return {0x0E08, 0};
        case 0x09: return {0x0F09, 0};
        case 0x0D: return {0x1C0D, 0};
        case 0x0A: return {0x240A, kCtrl};
        case 0x1B: return {0x011B, 0};
        case 0x1C: return {0x2B1C, kCtrl};
        case 0x1D: return {0x1B1D, kCtrl};
        case 0x1E: return {0x071E, kCtrl};
        case 0x1F: return {0x0C1F, kCtrl};
        default:
            return {static_cast<uint16_t>(kAsciiScan['A' + b - 1 - 0x20] << 8 | b), kCtrl};
    }
}

// Esc followed by byte b, typed with Alt (Meta sends Esc).  False when b
// makes no Alt key (then Esc and b are two keys).
bool alt_key(uint8_t b, DecodedKey& out) {
    if (b >= '1' && b <= '9') { out = {static_cast<uint16_t>((0x78 + b - '1') << 8), kAlt}; return true; }
    if (b == '0') { out = {0x8100, kAlt}; return true; }
    if (b == '-') { out = {0x8200, kAlt}; return true; }
    if (b == '=') { out = {0x8300, kAlt}; return true; }
    if (b > 0x20 && b < 0x7F) {
        uint8_t scan = kAsciiScan[b - 0x20];
        if (scan == 0) return false;
        out = {static_cast<uint16_t>(scan << 8), kAlt};
        return true;
    }
    switch (b) {
        case 0x7F: case 0x08: out = {0x0E00, kAlt}; return true;
        case 0x0D: out = {0x1C00, kAlt}; return true;
        case 0x09: out = {0xA500, kAlt}; return true;
        default: return false;
    }
}

int utf8_length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

uint8_t scan_code_for_char(uint8_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return kAsciiScan[ch - 0x20];
    return 0;
}

KeyDecoder::KeyDecoder() {
    auto add = [this](const char* s, uint16_t w, uint8_t m = 0) { builtin_.push_back({s, w, m}); };
    // Sequences whose shape the generic CSI/SS3 parser below does not cover.
    // Linux console F1-F5.
    add("\x1b[[A", 0x3B00); add("\x1b[[B", 0x3C00); add("\x1b[[C", 0x3D00);
    add("\x1b[[D", 0x3E00); add("\x1b[[E", 0x3F00);
    // rxvt Ctrl-cursor keys.
    add("\x1bOd", 0x7300, kCtrl); add("\x1bOc", 0x7400, kCtrl);
    add("\x1bOa", 0x8D00, kCtrl); add("\x1bOb", 0x9100, kCtrl);
    add("\x1b[7^", 0x7700, kCtrl); add("\x1b[8^", 0x7500, kCtrl);
    add("\x1b[5^", 0x8400, kCtrl); add("\x1b[6^", 0x7600, kCtrl);
    add("\x1b[2^", 0x9200, kCtrl); add("\x1b[3^", 0x9300, kCtrl);
    // rxvt Shift-cursor keys.
    add("\x1b[d", 0x4B00, kShift); add("\x1b[c", 0x4D00, kShift);
    add("\x1b[a", 0x4800, kShift); add("\x1b[b", 0x5000, kShift);
    // Keypad in application mode.
    add("\x1bOM", 0x1C0D);
    add("\x1bOj", 0x372A); add("\x1bOk", 0x4E2B); add("\x1bOm", 0x4A2D);
    add("\x1bOn", 0x5300); add("\x1bOo", 0x352F);
    add("\x1bOp", 0x5200); add("\x1bOq", 0x4F00); add("\x1bOr", 0x5000);
    add("\x1bOs", 0x5100); add("\x1bOt", 0x4B00); add("\x1bOu", 0x4C35);
    add("\x1bOv", 0x4D00); add("\x1bOw", 0x4700); add("\x1bOx", 0x4800);
    add("\x1bOy", 0x4900);
}

void KeyDecoder::add_sequence(std::string_view bytes, uint16_t bios_word, uint8_t modifiers) {
    if (bytes.empty() || bios_word == 0) return;
    for (auto& s : terminfo_) {
        if (s.bytes == bytes) return;  // the first definition wins
    }
    terminfo_.push_back({std::string(bytes), bios_word, modifiers});
}

void KeyDecoder::feed(std::string_view bytes) { pending_.append(bytes); }

bool KeyDecoder::needs_time() const { return needs_time_; }

std::optional<DecodedKey> KeyDecoder::next(int quiet_ms) {
    needs_time_ = false;
    while (!pending_.empty()) {
        uint8_t b = static_cast<uint8_t>(pending_[0]);
        if (b == 0x1B) {
            bool consumed = false;
            auto key = decode_escape(quiet_ms, consumed);
            if (key) return key;
            if (needs_time_) return std::nullopt;
            if (!consumed) pending_.erase(0, 1);
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            pending_.erase(0, 1);
            return control_key(b);
        }
        if (b < 0x80) {
            pending_.erase(0, 1);
            return DecodedKey{char_word(b), 0};
        }
        int len = utf8_length(b);
        if (len == 0) {  // stray byte: never taken as Alt or Latin-1
            pending_.erase(0, 1);
            continue;
        }
        int have = 1;
        while (have < len && have < static_cast<int>(pending_.size()) &&
               (static_cast<uint8_t>(pending_[have]) & 0xC0) == 0x80)
            ++have;
        if (have < len) {
            if (have == static_cast<int>(pending_.size()) && quiet_ms < esc_delay_ms) {
                needs_time_ = true;
                return std::nullopt;
            }
            pending_.erase(0, have);  // broken sequence
            continue;
        }
        char32_t cp = b & (0xFF >> (len + 1));
        for (int i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<uint8_t>(pending_[i]) & 0x3F);
        pending_.erase(0, len);
        uint8_t ch = cp < 0x80 ? 0 : cp437_of(cp);
        if (ch == 0) continue;  // no code page 437 character: refused
        return DecodedKey{static_cast<uint16_t>(ch), 0};
    }
    return std::nullopt;
}

std::optional<DecodedKey> KeyDecoder::decode_escape(int quiet_ms, bool& consumed) {
    consumed = false;
    const bool quiet = quiet_ms >= esc_delay_ms;
    // Table sequences: the longest one that is complete wins, unless a longer
    // one could still arrive.
    const Seq* best = nullptr;
    bool longer_possible = false;
    for (const auto* table : {&terminfo_, &builtin_}) {
        for (const auto& s : *table) {
            if (s.bytes.size() <= pending_.size()) {
                if (pending_.compare(0, s.bytes.size(), s.bytes) == 0 &&
                    (best == nullptr || s.bytes.size() > best->bytes.size()))
                    best = &s;
            } else if (s.bytes.compare(0, pending_.size(), pending_) == 0) {
                longer_possible = true;
            }
        }
    }
    if (longer_possible && !quiet) {
        needs_time_ = true;
        return std::nullopt;
    }
    if (best != nullptr) {
        DecodedKey k{best->word, best->mods};
        pending_.erase(0, best->bytes.size());
        consumed = true;
        return k;
    }
    if (pending_.size() == 1) {
        if (!quiet) {
            needs_time_ = true;
            return std::nullopt;
        }
        pending_.erase(0, 1);
        consumed = true;
        return DecodedKey{0x011B, 0};
    }
    uint8_t b = static_cast<uint8_t>(pending_[1]);
    if (b == '[') {
        // CSI: parameters 30h-3Fh, intermediates 20h-2Fh, final 40h-7Eh.
        size_t i = 2;
        while (i < pending_.size() && pending_[i] >= 0x30 && pending_[i] <= 0x3F) ++i;
        while (i < pending_.size() && pending_[i] >= 0x20 && pending_[i] <= 0x2F) ++i;
        if (i >= pending_.size()) {
            if (!quiet) {
                needs_time_ = true;
                return std::nullopt;
            }
            if (pending_.size() == 2) {  // Esc [ alone: Alt-[
                pending_.erase(0, 2);
                consumed = true;
                return DecodedKey{0x1A00, kAlt};
            }
            pending_.erase(0, i);  // cut off: drop
            consumed = true;
            return std::nullopt;
        }
        char final = pending_[i];
        std::string params = pending_.substr(2, i - 2);
        pending_.erase(0, i + 1);
        consumed = true;
        int p[2] = {0, 0};
        int np = 0;
        bool plain = true;
        for (char c : params) {
            if (c >= '0' && c <= '9') {
                if (np == 0) np = 1;
                if (np <= 2) p[np - 1] = p[np - 1] * 10 + (c - '0');
                if (p[np - 1] > 9999) p[np - 1] = 9999;
            } else if (c == ';') {
                if (np == 0) np = 1;
                ++np;
            } else {
                plain = false;  // private parameters (<, =, >, ?): not a key
            }
        }
        if (!plain) return std::nullopt;
        uint8_t mods = np >= 2 ? xterm_mods(p[1]) : 0;
        DecodedKey k{};
        if (final == '~') {
            if (tilde_key(p[0], mods, k)) return k;
        } else if (letter_key(final, mods, k)) {
            return k;
        }
        return std::nullopt;  // unknown sequence: swallowed
    }
    if (b == 'O') {
        size_t i = 2;
        while (i < pending_.size() && pending_[i] >= '0' && pending_[i] <= '9') ++i;
        if (i >= pending_.size()) {
            if (!quiet) {
                needs_time_ = true;
                return std::nullopt;
            }
            if (pending_.size() == 2) {  // Esc O alone: Alt-O
                pending_.erase(0, 2);
                consumed = true;
                return DecodedKey{0x1800, kAlt};
            }
            pending_.erase(0, i);
            consumed = true;
            return std::nullopt;
        }
        int m = 0;
        for (size_t j = 2; j < i; ++j) m = m * 10 + (pending_[j] - '0');
        char final = pending_[i];
        pending_.erase(0, i + 1);
        consumed = true;
        DecodedKey k{};
        if (letter_key(final, xterm_mods(m), k)) return k;
        return std::nullopt;
    }
    if (b == 0x1B) {  // Esc Esc: two Esc keys
        pending_.erase(0, 1);
        consumed = true;
        return DecodedKey{0x011B, 0};
    }
    DecodedKey k{};
    if (alt_key(b, k)) {
        pending_.erase(0, 2);
        consumed = true;
        return k;
    }
    // Esc and a key that makes no Alt combination: two keys.
    pending_.erase(0, 1);
    consumed = true;
    return DecodedKey{0x011B, 0};
}

}  // namespace zam
