#include "runtime/values/date_value.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/settings.hpp"
#include "runtime/platform/testing/fixed_clock.hpp"
#include "runtime/values/clock_time.hpp"

namespace zam {
namespace {

struct DateSettings {
    DateSettings(int format, int century) : format(settings.date_format), century(settings.century_on) {
        settings.date_format = static_cast<std::uint16_t>(format);
        settings.century_on = static_cast<std::uint16_t>(century);
    }
    ~DateSettings() {
        settings.date_format = format;
        settings.century_on = century;
    }
    std::uint16_t format, century;
};

DateValue d(int day, int month, int year) {
    return {static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month), static_cast<std::uint16_t>(year)};
}

TEST(DateValidate, LeapYearsWithoutCenturyRule) {
    struct Case {
        DateValue date;
        bool valid;
    } cases[] = {
        {d(29, 2, 1900), true}, {d(29, 2, 1988), true},  {d(29, 2, 1987), false}, {d(29, 2, 2100), true},
        {d(28, 2, 1987), true}, {d(31, 4, 1990), false}, {d(30, 4, 1990), true},  {d(31, 12, 9999), true},
        {d(1, 1, 10000), false}, {d(1, 13, 1990), false}, {d(0, 1, 1990), false}, {d(1, 0, 1990), false},
        {d(1, 1, 0), false},    {d(31, 1, 1), true},     {d(32, 1, 1990), false},
    };
    for (const auto& c : cases) {
        DateValue r = date_validate(c.date);
        EXPECT_EQ(r == c.date, c.valid) << int(c.date.day) << "." << int(c.date.month) << "." << c.date.year;
        if (!c.valid) {
            EXPECT_EQ(r, DateValue{});
        }
    }
}

TEST(DateToText, EveryFormatAndCentury) {
    struct Case {
        int format, century;
        DateValue date;
        const char* text;
    } cases[] = {
        {4, 0, d(5, 3, 1987), "05.03.87"},  {4, 1, d(5, 3, 1987), "05.03.1987"}, {0, 0, d(5, 3, 1987), "03/05/87"},
        {1, 0, d(5, 3, 1987), "05/03/87"},  {2, 0, d(5, 3, 1987), "05/03/87"},   {5, 0, d(5, 3, 1987), "87.03.05"},
        {3, 0, d(5, 3, 1987), "05-03-87"},  {9, 0, d(5, 3, 1987), "05-03-87"},   {4, 0, d(1, 1, 2000), "01.01.00"},
        {4, 1, d(1, 1, 987), "01.01.0987"}, {5, 1, d(5, 3, 1987), "1987.03.05"}, {4, 0, DateValue{}, "  .  .  "},
        {4, 1, DateValue{}, "  .  .    "}, {0, 0, DateValue{}, "  /  /  "},     {5, 1, DateValue{}, "    .  .  "},
        {4, 0, d(30, 2, 1987), "  .  .  "},
    };
    for (const auto& c : cases) {
        DateSettings s(c.format, c.century);
        char out[11];
        date_value_to_text(out, c.date);
        EXPECT_STREQ(out, c.text) << c.format << "/" << c.century;
        EXPECT_EQ(static_cast<int>(std::strlen(out)), date_text_length());
    }
}

TEST(DateToText, ByReferenceEmptiesAnInvalidVariable) {
    DateSettings s(4, 0);
    DateValue v = d(30, 2, 1987);
    char out[11];
    date_to_text(out, v);
    EXPECT_STREQ(out, "  .  .  ");
    EXPECT_EQ(v, DateValue{});
    DateValue ok = d(5, 3, 1987);
    date_to_text(out, ok);
    EXPECT_EQ(ok, d(5, 3, 1987));
}

TEST(DateFromText, SeparatorsStopsAndCentury) {
    struct Case {
        int format;
        const char* text;
        DateValue date;
    } cases[] = {
        {4, "5.3.87", d(5, 3, 1987)},     {4, " 05/03/1987", d(5, 3, 1987)}, {4, "1.1.99", d(1, 1, 1999)},
        {4, "5x.3.87", d(5, 0, 1900)},    {0, "5.3.87", d(3, 5, 1987)},      {5, "87.3.5", d(5, 3, 1987)},
        {4, "  .  .  ", d(0, 0, 1900)},   {4, "31.02.87", d(31, 2, 1987)},   {4, "1.1.2005", d(1, 1, 2005)},
        {4, "1.1.5", d(1, 1, 1905)},      {4, "", d(0, 0, 1900)},            {4, "1-/ .2..3", d(1, 2, 1903)},
        {4, "300.1.87", d(300 & 0xFF, 1, 1987)}, {4, "1.1.70000", d(1, 1, 70000 & 0xFFFF)},
        {3, "05-03-87", d(5, 3, 1987)},
    };
    for (const auto& c : cases) {
        DateSettings s(c.format, 0);
        DateValue r = date_from_text(c.text);
        EXPECT_EQ(r, c.date) << c.format << " '" << c.text << "' gave " << int(r.day) << "." << int(r.month) << "."
                             << r.year;
    }
    DateSettings s(4, 0);
    char out[11];
    date_value_to_text(out, date_from_text("5x.3.87"));
    EXPECT_STREQ(out, "  .  .  ");
}

TEST(ClockReadings, FromThePlatformClock) {
    ScopedFixedClock clock({2024, 2, 29, 4, 13, 45, 30, 99});
    EXPECT_EQ(seconds_since_midnight(), 49530u);
    struct Case {
        int h, m, s;
        std::uint32_t seconds;
    } cases[] = {{23, 59, 59, 86399}, {18, 12, 15, 65535}, {18, 12, 16, 65536}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        clock.set_time(c.h, c.m, c.s, 50);
        EXPECT_EQ(seconds_since_midnight(), c.seconds);
    }
    clock.set_time(9, 5, 3);
    char out[9];
    std::memset(out, 'x', sizeof out);
    time_text(out);
    EXPECT_STREQ(out, "09:05:03");
    clock.set_time(23, 59, 59);
    time_text(out);
    EXPECT_STREQ(out, "23:59:59");
}

}  // namespace
}  // namespace zam
