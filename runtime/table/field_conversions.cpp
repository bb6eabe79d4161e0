// The conversion routines of the four field types and the binding set-up.
#include <cstring>

#include "runtime/core/runtime_error.hpp"
#include "runtime/table/field_binding.hpp"
#include "runtime/values/date_value.hpp"
#include "runtime/values/number_text.hpp"

namespace zam {

FieldBinding::FieldBinding(const char* field_name, char field_type, std::uint8_t field_type_code,
                           std::uint8_t field_width, std::uint8_t field_decimals, StoreFn store,
                           FetchFn fetch, void* buffer, std::uint16_t buffer_size,
                           std::uint16_t object_size)
    : type_code(field_type_code),
      store_fn(store),
      fetch_fn(fetch),
      entry_size(object_size),
      decimals(field_decimals),
      width(field_width),
      type(field_type),
      name_length(static_cast<std::uint8_t>(std::strlen(field_name))),
      value_size(buffer_size),
      value_buffer(buffer),
      name(field_name) {}

void store_char(const void* value, char* dest, std::uint16_t width) {
    const char* text = static_cast<const char*>(value);
    const void* end = std::memchr(text, 0, width);
    const std::size_t n = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : width;
    std::memcpy(dest, text, n);
    std::memset(dest + n, ' ', width - n);
}

void fetch_char(const char* source, void* value, std::uint16_t width) {
    char* text = static_cast<char*>(value);
    std::memcpy(text, source, width);
    text[width] = 0;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes the decimal text of v (signed or not) right-aligned in `width`
// record bytes; runtime error 297 when it needs more.
void store_decimal(char* dest, std::uint16_t width, std::uint32_t v, bool is_signed) {
    char text[256];
    if (!long_to_string(text, v, is_signed, width)) {
        runtime_error(297);
        return;
    }
    std::memcpy(dest, text, width);
}

}  // namespace

void store_date(const void* value, char* dest, std::uint16_t width) {
    const DateValue d = date_validate(*static_cast<const DateValue*>(value));
    char text[8];
    if (d.day == 0) {
        std::memset(text, ' ', 8);
    } else {
        unsigned y = d.year;
        for (int i = 3; i >= 0; --i) {
            text[i] = static_cast<char>('0' + y % 10);
            y /= 10;
        }
        text[4] = static_cast<char>('0' + d.month / 10);
        text[5] = static_cast<char>('0' + d.month % 10);
        text[6] = static_cast<char>('0' + d.day / 10);
        text[7] = static_cast<char>('0' + d.day % 10);
    }
    // A date field is 8 wide; a narrower one takes what fits, a wider one is
    // blank-padded, so no byte beyond the field is touched.
    std::uint16_t n = width < 8 ? width : 8;
    std::memcpy(dest, text, n);
    if (width > 8) std::memset(dest + 8, ' ', width - 8);
}

void fetch_date(const char* source, void* value, std::uint16_t width) {
    DateValue& d = *static_cast<DateValue*>(value);
    d = DateValue{};
    if (width < 8) return;
    if (!is_digit(source[4]) || !is_digit(source[5]) || !is_digit(source[6]) ||
        !is_digit(source[7]))
        return;
    char year_text[5];
    std::memcpy(year_text, source, 4);
    year_text[4] = 0;
    std::int32_t year = val_int(year_text, nullptr, 4);
    DateValue r;
    r.month = static_cast<std::uint8_t>((source[4] - '0') * 10 + (source[5] - '0'));
    r.day = static_cast<std::uint8_t>((source[6] - '0') * 10 + (source[7] - '0'));
    if (year <= 0 || year > 9999) return;
    r.year = static_cast<std::uint16_t>(year);
    d = date_validate(r);
}

void store_memo(const void* value, char* dest, std::uint16_t width) {
    store_decimal(dest, width, static_cast<const MemoValue*>(value)->block, false);
}

void fetch_memo(const char* source, void* value, std::uint16_t width) {
    MemoValue& m = *static_cast<MemoValue*>(value);
    m.block = static_cast<std::uint32_t>(val_int(source, nullptr, 4));
}

void store_number(const void* value, char* dest, std::uint16_t width) {
    store_decimal(dest, width, static_cast<std::uint32_t>(*static_cast<const std::int32_t*>(value)), true);
}

void fetch_number(const char* source, void* value, std::uint16_t width) {
    *static_cast<std::int32_t*>(value) = val_int(source, nullptr, 4);
}

}  // namespace zam
