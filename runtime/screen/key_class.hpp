#pragma once
// Classification of keys for the editors.
//   0 data      characters 20h-FFh, Backspace, Tab, Enter
//   1 cursor    scan codes 45h-53h (Home, Up, PgUp, Left, Right, End, Down,
//               PgDn, Ins, Del)
//   2 control   characters 01h-1Fh but Backspace, Tab, Enter; scan codes
//               54h-67h, 72h-77h, 84h and above, and 03h (Ctrl-2)
//   3 Alt       scan codes up to 32h (but 03h), 68h-71h, 78h-83h
//   4 function  scan codes 33h-44h
// `code` is the character for a character key, else the scan code.
#include <cstdint>

namespace zam {

struct KeyClass {
    uint8_t key_class;
    uint8_t code;
};
KeyClass key_class(uint16_t key);

}  // namespace zam
