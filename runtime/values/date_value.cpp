#include "runtime/values/date_value.hpp"

#include "runtime/core/settings.hpp"

namespace zam {

namespace {

constexpr std::uint8_t kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

enum class Order { mdy, dmy, ymd };

struct Layout {
    Order order;
    char separator;
};

Layout layout_of(std::uint16_t format) {
    switch (format) {
        case 0: return {Order::mdy, '/'};
        case 1:
        case 2: return {Order::dmy, '/'};
        case 3: return {Order::dmy, '-'};
        case 4: return {Order::dmy, '.'};
        case 5: return {Order::ymd, '.'};
        default: return {Order::dmy, '-'};
    }
}

// Two digits with a leading zero; 0 gives two blanks.
char* put2(char* p, unsigned v) {
    if (v == 0) {
        *p++ = ' ';
        *p++ = ' ';
    } else {
        *p++ = static_cast<char>('0' + v / 10 % 10);
        *p++ = static_cast<char>('0' + v % 10);
    }
    return p;
}

char* put_year(char* p, unsigned year) {
    if (settings.century_on) {
        if (year == 0) {
            for (int i = 0; i < 4; ++i) *p++ = ' ';
            return p;
        }
        *p++ = static_cast<char>('0' + year / 1000 % 10);
        *p++ = static_cast<char>('0' + year / 100 % 10);
        *p++ = static_cast<char>('0' + year / 10 % 10);
        *p++ = static_cast<char>('0' + year % 10);
        return p;
    }
    if (year == 0) return put2(p, 0);
    unsigned y = year % 100;
    *p++ = static_cast<char>('0' + y / 10);
    *p++ = static_cast<char>('0' + y % 10);
    return p;
}

}  // namespace

int date_text_length() { return settings.century_on ? 10 : 8; }

DateValue date_validate(DateValue date) {
    if (date.day == 0 || date.month == 0 || date.year == 0 || date.year > 9999 || date.month > 12)
        return {};
    unsigned limit = kMonthDays[date.month];
    if (date.month == 2 && date.year % 4 == 0) limit = 29;  // no century rule
    if (date.day > limit) return {};
    return date;
}

void date_value_to_text(char* out, DateValue date) {
    date = date_validate(date);
    Layout l = layout_of(settings.date_format);
    char* p = out;
    switch (l.order) {
        case Order::mdy:
            p = put2(p, date.month);
            *p++ = l.separator;
            p = put2(p, date.day);
            *p++ = l.separator;
            p = put_year(p, date.year);
            break;
        case Order::dmy:
            p = put2(p, date.day);
            *p++ = l.separator;
            p = put2(p, date.month);
            *p++ = l.separator;
            p = put_year(p, date.year);
            break;
        case Order::ymd:
            p = put_year(p, date.year);
            *p++ = l.separator;
            p = put2(p, date.month);
            *p++ = l.separator;
            p = put2(p, date.day);
            break;
    }
    *p = 0;
}

void date_to_text(char* out, DateValue& date) {
    date = date_validate(date);
    date_value_to_text(out, date);
}

DateValue date_from_text(const char* text) {
    std::uint16_t n[3] = {0, 0, 0};
    const char* p = text;
    bool stopped = false;
    for (auto& v : n) {
        if (stopped) break;
        while (*p == ' ' || *p == '.' || *p == '/' || *p == '-') ++p;
        while (*p >= '0' && *p <= '9') {
            v = static_cast<std::uint16_t>(v * 10 + (*p - '0'));
            ++p;
        }
        // Anything but a separator or the end stops the reading for good.
        if (*p != 0 && *p != ' ' && *p != '.' && *p != '/' && *p != '-') stopped = true;
    }
    std::uint16_t day, month, year;
    switch (settings.date_format) {
        case 5: year = n[0]; month = n[1]; day = n[2]; break;
        case 0: month = n[0]; day = n[1]; year = n[2]; break;
        default: day = n[0]; month = n[1]; year = n[2]; break;
    }
    if (year < 100) year = static_cast<std::uint16_t>(year + 1900);
    DateValue d;
    d.day = static_cast<std::uint8_t>(day);
    d.month = static_cast<std::uint8_t>(month);
    d.year = year;
    return d;
}

}  // namespace zam
