// The shift and lock states as far as the host can tell: the Linux console
// answers them through ioctls; terminal emulators cannot be asked, so there
// only the modifiers of the last decoded key count (keyboard_bios.cpp).
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "runtime/platform/keyboard_bios.hpp"

namespace zam {

void bios_refresh_keyboard_flags() {
    static int console = -1;  // -1 unknown, 0 no, 1 yes
    if (console == 0) return;
    char leds = 0;
    if (ioctl(STDIN_FILENO, KDGKBLED, &leds) != 0) {
        console = 0;
        return;
    }
    console = 1;
    uint8_t f = bios_keyboard_flags & 0x8F;
    if (leds & LED_CAP) f |= 0x40;
    if (leds & LED_NUM) f |= 0x20;
    if (leds & LED_SCR) f |= 0x10;
    char shift = 6;  // TIOCLINUX subcode 6: the console's shift state
    if (ioctl(STDIN_FILENO, TIOCLINUX, &shift) == 0) {
        f &= 0xF0;
        if (shift & 1) f |= 0x02;
        if (shift & 4) f |= 0x04;
        if (shift & 8) f |= 0x08;
    }
    bios_keyboard_flags = f;
}

}  // namespace zam
