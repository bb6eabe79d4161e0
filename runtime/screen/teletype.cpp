// The direct-video console driver.
//
// State: console_cursor (linear offset of the next cell), screen_segment and
// the driver table, all set by console_init.  Invariant after every
// console_put_char / console_put_string: the hardware cursor stands on the
// row and column of console_cursor (BEL excepted).
#include "runtime/screen/teletype.hpp"

#include "runtime/core/settings.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/platform/video_display.hpp"
#include "runtime/screen/console_write.hpp"

namespace zam {

ConsoleDriver console_driver;
uint16_t console_cursor = 0;
uint16_t screen_segment = kColourSegment;

namespace {

constexpr uint16_t kLastRowStart = 3840;

void move_hardware_cursor() {
    bios_set_cursor_position(static_cast<uint8_t>(console_cursor / kRowBytes),
                             static_cast<uint8_t>((console_cursor % kRowBytes) / 2));
}

void store(uint8_t ch) {
    uint8_t* mem = video_memory();
    mem[console_cursor] = ch;
    mem[static_cast<uint16_t>(console_cursor + 1)] = settings.standard_color;
    console_cursor = static_cast<uint16_t>(console_cursor + 2);
}

void line_feed() {
    console_cursor = static_cast<uint16_t>(console_cursor + kRowBytes);
    if (console_cursor >= kScreenBytes && console_cursor < kScreenBytes + kRowBytes) {
        console_cursor = static_cast<uint16_t>(console_cursor - kRowBytes);
        scroll_screen_up();
    }
}

void wrap_if_at_end() {
    if (console_cursor >= kScreenBytes) {
        scroll_screen_up();
        console_cursor = kLastRowStart;
    }
}

// One character without the end-of-screen check before it and without the
// hardware cursor; `after_each_cell` is the string variant's check.
void teletype(uint8_t ch, bool after_each_cell) {
    switch (ch) {
        case 0x0D:
            console_cursor = static_cast<uint16_t>(console_cursor - console_cursor % kRowBytes);
            break;
        case 0x0A:
            line_feed();
            break;
        case 0x09:
            do {
                store(' ');
                if (after_each_cell) wrap_if_at_end();
            } while (console_cursor % 16 != 0);
            break;
        case 0x07:
            bios_teletype(0x07);
            break;
        default:
            store(ch);
            if (after_each_cell) wrap_if_at_end();
            break;
    }
}

uint16_t driver_get_cursor() { return console_cursor; }

void driver_set_cursor(uint16_t row, uint16_t col) {
    console_cursor = cell_offset(row, col);
    bios_set_cursor_position(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
}

}  // namespace

void scroll_screen_up() {
    bios_scroll_up(1, 0, 0, kScreenRows - 1, kScreenCols - 1, settings.standard_color);
}

void console_init() {
    console_driver.put_char = console_put_char;
    console_driver.put_string = console_put_string;
    console_driver.get_cursor = driver_get_cursor;
    console_driver.set_cursor = driver_set_cursor;
    display_open();
    screen_segment = video_segment_from_equipment();
    BiosCursor c = bios_cursor_position();
    console_cursor = cell_offset(c.row, c.col);
}

void console_put_char(uint8_t ch) {
    wrap_if_at_end();
    teletype(ch, false);
    if (ch != 0x07) move_hardware_cursor();
}

void console_put_string(const char* text) {
    if (text == nullptr) return;
    // A cursor left past the last cell by console_put_char scrolls before
    // the first character, so that character is not stored out of sight.
    wrap_if_at_end();
    for (const char* p = text; *p; ++p) teletype(static_cast<uint8_t>(*p), true);
    move_hardware_cursor();
    screen_flush_if_due();
}

void put_cell(uint8_t ch, uint8_t attr) {
    uint8_t* mem = video_memory();
    mem[console_cursor] = ch;
    mem[static_cast<uint16_t>(console_cursor + 1)] = attr;
    console_cursor = static_cast<uint16_t>(console_cursor + 2);
}

void set_cursor_position(uint16_t row, uint16_t col) {
    if (settings.device_is_printer == 1) {
        if (printer_goto_hook != nullptr)
            printer_goto_hook(static_cast<int16_t>(row), static_cast<int16_t>(col));
        return;
    }
    if (console_driver.set_cursor != nullptr) console_driver.set_cursor(row, col);
    else driver_set_cursor(row, col);
}

ScreenPosition get_cursor_position() {
    uint16_t off = console_driver.get_cursor != nullptr ? console_driver.get_cursor() : console_cursor;
    return {static_cast<uint16_t>(off / kRowBytes), static_cast<uint16_t>((off % kRowBytes) / 2)};
}

uint16_t row() { return get_cursor_position().row; }
uint16_t col() { return get_cursor_position().col; }

void cursor_on() {
    settings.cursor_visible = 1;
    if (screen_segment == kMonoSegment) bios_set_cursor_shape(12, 13);
    else bios_set_cursor_shape(6, 7);
}

void cursor_off() {
    settings.cursor_visible = 0;
    bios_set_cursor_shape(0x20, 0x20);
}

uint16_t is_color_display() { return equipment_is_mono() ? 0 : 1; }

}  // namespace zam
