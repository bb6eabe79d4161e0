#pragma once
// Date values: DTOC and CTOD under SET DATE and SET CENTURY.
//
// A date is 4 bytes: day (8 bits), month (8 bits), year (16 bits, the full
// year).  All zero is the empty date.  A date is valid when day, month and
// year are non-zero, year <= 9999, month <= 12 and day <= the month's length
// (31 28 31 30 31 30 31 31 30 31 30 31); 29 February is valid in every year
// divisible by 4 (1900 and 2100 included: there is no century rule).
// There is no date arithmetic here; table fields keep dates as "YYYYMMDD"
// (table engine).
#include <cstdint>

namespace zam {

struct DateValue {
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint16_t year = 0;

    friend bool operator==(const DateValue&, const DateValue&) = default;
};

// Length of date_to_text's result: 8, or 10 with settings.century_on.
int date_text_length();

// The same date when valid, else the empty date.
DateValue date_validate(DateValue date);

// DTOC() into `out` (at least 11 bytes): part, separator, part, separator,
// part, NUL, in the order and with the separator of settings.date_format
// (0 mm/dd/yy, 1 and 2 dd/mm/yy, 3 dd-mm-yy, 4 dd.mm.yy, 5 yy.mm.dd, any
// other dd-mm-yy).  Day and month have two digits; the year two (the year
// modulo 100) or, with settings.century_on, four (987 gives 0987).  The
// empty date shows blanks in place of the digits ("  .  .  ").
// This entry validates the variable first and writes the result back, so an
// invalid date variable becomes the empty date.
void date_to_text(char* out, DateValue& date);
// The same for a date value; the caller's date is not touched.
void date_value_to_text(char* out, DateValue date);

// CTOD(): three numbers read in turn; before each, any run of blanks, ".",
// "/" and "-" is skipped.  A number is a run of digits accumulated in 16
// bits (wrapping); an empty run is 0.  Any other character ends the reading
// for good (later numbers are 0).  Format 5 assigns year, month, day, format
// 0 month, day, year, every other format day, month, year; day and month
// keep the low 8 bits.  A year below 100 gets 1900 added.  The result is
// not validated ("31.02.87" gives day 31, month 2; "  .  .  " gives year
// 1900 with day and month 0, which validates to empty).
DateValue date_from_text(const char* text);

}  // namespace zam
