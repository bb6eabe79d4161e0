#pragma once
// Field bindings: the program's static declaration of one table field.
//
// A translated program declares each field it uses as a static object whose
// value buffer is the field variable, and a TableDef listing them:
//
//   zam::CharField<25> fname{"fname"};
//   zam::NumField<5>   count{"count"};
//   zam::DateField     bdate{"bdate"};
//   zam::MemoField     comment{"comment"};
//   zam::TableDef book{"book.dbf", {&fname, &count, &bdate, &comment}};
//
//   zam::fetch_fields({&fname, &bdate});   // record -> variables
//   std::strcpy(fname.value, "Anna");      // fname.value is the char buffer
//   zam::store_field(fname);               // variable -> record
//
// The runtime reaches every member of the binding from the field object it is
// handed (the value buffer lives inside it).  The objects are program data:
// they are never copied or moved, and the runtime keeps no reference to them
// beyond the `table` back reference and the TableDef's list.
//
// Conversions (record bytes <-> value buffer), one pair per field type:
//   C  value: width + 1 bytes, NUL-terminated.  store copies up to the NUL or
//      the width and pads with blanks; fetch copies exactly width bytes.
//   D  value: DateValue (runtime/values/date_value.hpp).  store writes YYYYMMDD of a valid date, 8 blanks for
//      an empty or invalid one; fetch parses year 1-4, month 5-6, day 7-8 (a
//      non-digit in month or day gives the empty date) and validates.
//   M  value: MemoValue.  store writes the block number right-aligned in the
//      width, blank-padded; fetch parses it (blanks give 0 = no memo).
//   N  value: signed 32-bit.  store writes it right-aligned, "-" before the
//      digits; fetch parses leading blanks, a sign and digits.
//   A number (N or M block) that needs more characters than the width is
//   runtime error 297; nothing is written then.
//   For fetch the byte after the field is temporarily NUL (fetch_fields sees
//   to that), so a fetch routine may treat its source as a C string.
#include <cstddef>
#include <cstdint>

#include "runtime/values/date_value.hpp"

namespace zam {

struct TableDef;
struct MemoBuffer;  // memo text buffer, defined by the memo module

// Value of an M field: the memo's block number in the memo file (0 = no memo)
// and the memo text buffer while one is allocated (null otherwise; owned by
// the memo module, which allocates and frees it).
struct MemoValue {
    std::uint32_t block = 0;
    MemoBuffer* buffer = nullptr;
};

// value buffer -> record: (source value, destination in the record, width)
using StoreFn = void (*)(const void* value, char* dest, std::uint16_t width);
// record -> value buffer: (source in the record, destination value, width)
using FetchFn = void (*)(const char* source, void* value, std::uint16_t width);

// The compiler's type numbers (type_code).
inline constexpr std::uint8_t kTypeCodeMemo = 2;
inline constexpr std::uint8_t kTypeCodeChar = 4;
inline constexpr std::uint8_t kTypeCodeDate = 5;
inline constexpr std::uint8_t kTypeCodeNumber = 7;  // 7 and above: numeric

// flags bits
inline constexpr std::uint16_t kFieldUnbound = 0x0001;   // bit 0: not bound to the file
inline constexpr std::uint16_t kFieldHeldByGet = 0x0004; // bit 2: an active GET edits it
inline constexpr std::uint16_t kFieldSkipMask = kFieldUnbound | kFieldHeldByGet;

// Conversion routines of the four field types.
void store_char(const void* value, char* dest, std::uint16_t width);
void fetch_char(const char* source, void* value, std::uint16_t width);
void store_date(const void* value, char* dest, std::uint16_t width);
void fetch_date(const char* source, void* value, std::uint16_t width);
void store_memo(const void* value, char* dest, std::uint16_t width);
void fetch_memo(const char* source, void* value, std::uint16_t width);
void store_number(const void* value, char* dest, std::uint16_t width);
void fetch_number(const char* source, void* value, std::uint16_t width);

struct FieldBinding {
    std::uint8_t type_code;
    StoreFn store_fn;
    FetchFn fetch_fn;
    std::uint16_t record_offset = 0;  // 1 = first byte after the deletion flag; set by bind_fields
    std::uint16_t entry_size;         // size of the whole field object
    TableDef* table = nullptr;        // owning definition; set by the TableDef
    std::uint16_t flags = kFieldUnbound;
    std::uint8_t decimals;            // used only by CREATE
    std::uint8_t width;               // width in the record
    char type;                        // 'C', 'D', 'M' or 'N'
    std::uint8_t name_length;
    std::uint16_t value_size;         // bytes of the value buffer
    void* value_buffer;               // the value buffer (inside the field object)
    const char* name;                 // name_length characters, lower case

    FieldBinding(const FieldBinding&) = delete;
    FieldBinding& operator=(const FieldBinding&) = delete;

protected:
    FieldBinding(const char* field_name, char field_type, std::uint8_t field_type_code,
                 std::uint8_t field_width, std::uint8_t field_decimals, StoreFn store,
                 FetchFn fetch, void* buffer, std::uint16_t buffer_size, std::uint16_t object_size);
};

// C field of `Width` characters; `value` is the NUL-terminated text.
template <std::uint8_t Width>
struct CharField : FieldBinding {
    static_assert(Width >= 1, "a character field has at least one character");
    char value[Width + 1] = {};
    explicit CharField(const char* field_name)
        : FieldBinding(field_name, 'C', kTypeCodeChar, Width, 0, store_char, fetch_char, value,
                       Width + 1, sizeof(CharField)) {}
    operator char*() { return value; }
    operator const char*() const { return value; }
};

// D field (width 8).
struct DateField : FieldBinding {
    DateValue value;
    explicit DateField(const char* field_name)
        : FieldBinding(field_name, 'D', kTypeCodeDate, 8, 0, store_date, fetch_date, &value,
                       sizeof(DateValue), sizeof(DateField)) {}
};

// M field (width 10).
struct MemoField : FieldBinding {
    MemoValue value;
    explicit MemoField(const char* field_name)
        : FieldBinding(field_name, 'M', kTypeCodeMemo, 10, 0, store_memo, fetch_memo, &value,
                       sizeof(MemoValue), sizeof(MemoField)) {}
};

// N field of `Width` characters holding a 32-bit integer.  `Decimals` only
// goes into the descriptor written by CREATE; the value stays an integer.
template <std::uint8_t Width, std::uint8_t Decimals = 0>
struct NumField : FieldBinding {
    static_assert(Width >= 1, "a numeric field has at least one character");
    std::int32_t value = 0;
    explicit NumField(const char* field_name)
        : FieldBinding(field_name, 'N', kTypeCodeNumber, Width, Decimals, store_number,
                       fetch_number, &value, sizeof(std::int32_t), sizeof(NumField)) {}
};

// The field's value buffer as bytes.
inline std::uint8_t* value_bytes(FieldBinding& f) { return static_cast<std::uint8_t*>(f.value_buffer); }

}  // namespace zam
