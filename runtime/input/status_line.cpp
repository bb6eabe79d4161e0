// The scoreboard (row 0) and the status line (row 22): READ's idle routines.
#include "runtime/input/status_line.hpp"

#include <cstdio>
#include <cstring>

#include "runtime/core/gate.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/display_list.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

namespace {

constexpr uint8_t kDoubleBar = 0xBA;  // "║"
constexpr uint8_t kSharpS = 0xE1;     // "ß"

// What the scoreboard shows now; nothing is shown at start.
bool shown_[4] = {false, false, false, false};

struct Indicator {
    uint16_t col;
    const char* text;
};

void write_text(uint16_t row, uint16_t col, const char* text, std::size_t n, uint8_t attr) {
    for (std::size_t i = 0; i < n; ++i)
        set_cell(row, static_cast<uint16_t>(col + i), static_cast<uint8_t>(text[i]), attr);
}

// Display-list writer: characters that would read as list codes (00h-05h)
// go in as one-character runs.
struct ListWriter {
    uint8_t* out;
    std::size_t size;
    std::size_t used = 0;
    void byte(uint8_t b) {
        if (used + 1 < size) out[used++] = b;
    }
    void word(uint16_t w) {
        byte(static_cast<uint8_t>(w & 0xFF));
        byte(static_cast<uint8_t>(w >> 8));
    }
    void colour(bool enhanced) {
        byte(enhanced ? 0x05 : 0x01);
        byte(enhanced ? 0x70 : 0x07);
    }
    void at(uint16_t row, uint16_t col) {
        byte(0x02);
        word(static_cast<uint16_t>(row * 160 + col * 2));
    }
    void chars(const char* text, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            uint8_t c = static_cast<uint8_t>(text[i]);
            if (c <= 0x05) {
                byte(0x03);
                word(1);
                byte(c);
            } else {
                byte(c);
            }
        }
    }
    std::size_t finish() {
        if (size == 0) return 0;
        out[used++] = 0x00;
        return used;
    }
};

void put(char* row, int col, const char* text, int width) {
    int n = static_cast<int>(std::strlen(text));
    for (int i = 0; i < width; ++i) row[col + i] = i < n ? text[i] : ' ';
}

// The open current table, or null.
WorkArea* open_current_area() {
    TableDef* t = settings.current_table;
    return t != nullptr ? t->work_area : nullptr;
}

uint32_t shown_record_number(const WorkArea& a) {
    // End of file shows as one past the last record.
    return a.recno == 0xFFFFFFFFu ? a.header.record_count + 1 : a.recno;
}

bool current_record_deleted(WorkArea& a) {
    if (a.recno == 0xFFFFFFFFu || a.recno == 0) return false;
    RecordRef r = current_record(a);
    return r.bytes != nullptr && r.bytes[0] == '*';
}

const char* base_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return base;
}

}  // namespace

void scoreboard_reset() {
    for (bool& s : shown_) s = false;
}

void scoreboard_idle() {
    if (settings.scoreboard_on == 0) return;
    bios_refresh_keyboard_flags();
    static const char groess[5] = {'G', 'r', 'o', static_cast<char>(kSharpS), '\0'};
    const Indicator indicators[4] = {{50, "Einfg"}, {56, "Num"}, {62, groess}, {68, "Roll"}};
    const bool state[4] = {insert_state() != 0, num_state() != 0, caps_state() != 0,
                           scroll_state() != 0};
    for (int i = 0; i < 4; ++i) {
        if (state[i] == shown_[i]) continue;
        std::size_t n = std::strlen(indicators[i].text);
        if (state[i]) {
            write_text(0, indicators[i].col, indicators[i].text, n, settings.current_color);
        } else {
            write_text(0, indicators[i].col, "     ", n, settings.current_color);
        }
        shown_[i] = state[i];
    }
}

std::size_t build_status_line(uint8_t* out, std::size_t size) {
    ListWriter w{out, size};
    WorkArea* area = open_current_area();
    bool ins = insert_state() != 0, num = num_state() != 0, caps = caps_state() != 0;
    bool del = area != nullptr && current_record_deleted(*area);
    char number[32] = "";
    if (area != nullptr) {
        std::snprintf(number, sizeof number, "%lu/%lu",
                      static_cast<unsigned long>(shown_record_number(*area)),
                      static_cast<unsigned long>(area->header.record_count));
    }

    if (settings.status_on != 0) {
        char row[80];
        std::memset(row, ' ', sizeof row);
        put(row, 0, "ZAM", 3);
        row[16] = static_cast<char>(kDoubleBar);
        char drive[5] = {'<', static_cast<char>('A' + gate_call().current_drive()), ':', '>', 0};
        put(row, 17, drive, 4);
        row[21] = static_cast<char>(kDoubleBar);
        put(row, 22, area != nullptr ? base_name(area->path) : "", 23);
        row[46] = static_cast<char>(kDoubleBar);
        put(row, 47, "Satz:", 5);
        put(row, 52, number, 13);
        row[65] = static_cast<char>(kDoubleBar);
        put(row, 66, ins ? "Ins" : "", 3);
        put(row, 69, del ? "Del" : "", 3);
        row[72] = static_cast<char>(kDoubleBar);
        put(row, 73, num ? "Num" : "", 3);
        put(row, 76, caps ? "Caps" : "", 4);
        w.colour(true);
        w.at(22, 0);
        w.chars(row, sizeof row);
    } else {
        char head[20];
        std::memset(head, ' ', sizeof head);
        put(head, 0, "Satz Nr.", 8);
        if (area != nullptr) {
            char rec[16];
            std::snprintf(rec, sizeof rec, "%lu",
                          static_cast<unsigned long>(shown_record_number(*area)));
            put(head, 9, rec, 11);
        }
        w.colour(false);
        w.at(0, 0);
        w.chars(head, sizeof head);
        w.at(0, 39);
        w.chars(ins ? "Ins" : "   ", 3);
        w.at(0, 42);
        w.chars(del ? "Del" : "   ", 3);
        w.at(0, 46);
        w.chars(num ? "Num" : "   ", 3);
        w.at(0, 49);
        w.chars(caps ? "Caps" : "    ", 4);
    }
    return w.finish();
}

void status_line_idle() {
    if (settings.status_hold != 0) return;
    bios_refresh_keyboard_flags();
    uint8_t list[512];
    build_status_line(list, sizeof list);
    // Through the hook: a program without the display-list module shows none.
    if (display_list_hook != nullptr) display_list_hook(list);
}

}  // namespace zam
