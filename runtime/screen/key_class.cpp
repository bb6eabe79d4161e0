#include "runtime/screen/key_class.hpp"

namespace zam {

KeyClass key_class(uint16_t key) {
    if ((key & 0x8000) == 0) {
        const uint8_t ch = static_cast<uint8_t>(key);
        if (ch == 0) return {0, 0};
        if (ch >= 0x20 || ch == 0x08 || ch == 0x09 || ch == 0x0D) return {0, ch};
        return {2, ch};
    }
    const uint8_t scan = static_cast<uint8_t>(key);
    uint8_t cls;
    if (scan == 0x03) cls = 2;
    else if (scan <= 0x32) cls = 3;
    else if (scan <= 0x44) cls = 4;
    else if (scan <= 0x53) cls = 1;
    else if (scan <= 0x67) cls = 2;
    else if (scan <= 0x71) cls = 3;
    else if (scan <= 0x77) cls = 2;
    else if (scan <= 0x83) cls = 3;
    else cls = 2;
    return {cls, scan};
}

}  // namespace zam
