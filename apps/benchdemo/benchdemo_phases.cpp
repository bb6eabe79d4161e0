#include "apps/benchdemo/benchdemo_phases.hpp"

#include <cstring>

#include "runtime/core/gate.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/screen/console_file_exists.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/locate.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/values/real_arithmetic.hpp"
#include "runtime/values/string_functions.hpp"

namespace zam::benchdemo {

CharField<26> ftext{"ftext"};
TableDef test_table{"test.dbf", {&ftext}};

namespace {

constexpr std::uint16_t kKeyLength = 27;  // 26 characters and the zero byte

std::uint8_t plain_key[kKeyLength + 1];
std::uint8_t function_key[kKeyLength + 1];

// Key of INDEX ON ftext.
void plain_compute_key(std::uint8_t* key) {
    fetch_fields({&ftext});
    std::memcpy(key, ftext.value, kKeyLength);
    pad_right(reinterpret_cast<char*>(key), kKeyLength);
}

// Key of INDEX ON first_upper(ftext).
void function_compute_key(std::uint8_t* key) {
    fetch_fields({&ftext});
    char value[kCharBufferSize];
    first_upper(value, ftext.value);
    value[26] = '\0';  // the key holds 26 characters at most
    std::memcpy(key, value, kKeyLength);
    pad_right(reinterpret_cast<char*>(key), kKeyLength);
}

// The build's key source for the function key, as the compiler writes it.
NextKey function_next_key(IndexDescriptor& index) {
    if (eof()) return NextKey{};
    index.compute_key(index.key_buffer);
    std::uint32_t recno = recno_of();
    skip_records(*settings.current_table, 1);
    return NextKey{false, recno, index.key_buffer, kKeyLength};
}

// REPLACE ftext WITH value, as compiled.
void replace_ftext(const char* value) {
    fetch_fields({&ftext});
    check_field_lock(ftext);
    before_change(*ftext.table);
    std::size_t n = std::strlen(value);
    if (n > 26) n = 26;
    std::memcpy(ftext.value, value, n);
    ftext.value[n] = '\0';
    store_field(ftext);
}

}  // namespace

IndexDescriptor plain_index{.key_type = kKeyCharacter,
                            .key_length = kKeyLength,
                            .single_field = 1,
                            .field_binding = &ftext,
                            .next_key = field_cursor,
                            .key_buffer = plain_key,
                            .compute_key = plain_compute_key,
                            .entry_compare = character_entry_compare,
                            .file_name = "testx.zix"};

IndexDescriptor function_index{.key_type = kKeyCharacter,
                               .key_length = kKeyLength,
                               .single_field = 0,
                               .field_binding = nullptr,
                               .next_key = function_next_key,
                               .key_buffer = function_key,
                               .compute_key = function_compute_key,
                               .entry_compare = character_entry_compare,
                               .file_name = "testu.zix"};

void first_upper(char* out, const char* p) {
    char first[kCharBufferSize], head[kCharBufferSize], rest[kCharBufferSize];
    substr(first, p, 1, 1);
    upper(head, first);
    substr(rest, p, 2, len(p) - 1);
    concat(out, head, rest);
    if (len(out) > 26) out[26] = '\0';  // the function's value holds 26 characters
}

void integer_loop(std::int32_t rounds) {
    volatile std::int32_t counter = 1;
    while (counter <= rounds) counter = counter + 1;
}

void real_loop(const double& limit) {
    static const double one = 1.0;
    double x = 1.0;
    for (; real_compare(x, limit) <= 0; real_add(x, x, one)) {
    }
}

void delete_test_files() {
    if (file_exists("test.dbf")) erase_file("test.dbf");
    if (file_exists("testx.zix")) erase_file("testx.zix");
}

void fill_test_table(IndexDescriptor& index, std::int32_t records, bool x_record) {
    create_table(test_table, "test.dbf");
    set_table_name(test_table, "test.dbf");
    set_index_name("testx.zix", index);
    use_in_area(test_table);
    char text[27] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char head[kCharBufferSize], tail[kCharBufferSize], next[kCharBufferSize];
    volatile std::int32_t n = 1;
    while (n <= records) {
        append_blank(test_table);
        replace_ftext(text);
        // text := SUBSTR(text, 2, 25) + SUBSTR(text, 1, 1)
        substr(tail, text, 2, 25);
        substr(head, text, 1, 1);
        concat(next, tail, head);
        std::memcpy(text, next, sizeof text - 1);
        text[sizeof text - 1] = '\0';
        n = n + 1;
    }
    if (x_record) {
        append_blank(test_table);
        char xs[kCharBufferSize];
        replicate(xs, "X", 26);
        replace_ftext(xs);
    }
}

void build_plain_index() {
    set_index_name("testx.zix", plain_index);
    index_on(0, plain_index, test_table);
    set_index(plain_index, test_table);
    go_top(test_table);
    close_indexes(test_table);
    set_index(plain_index, test_table);
}

void locate_x_record() {
    char xs[kCharBufferSize];
    replicate(xs, "X", 26);
    go_top(test_table);
    LocateSearch search(test_table, [&] {
        fetch_fields({&ftext});
        return compare_strings(ftext.value, xs) == 0;
    });
}

void build_function_index() {
    set_index_name("testx.zix", function_index);
    index_on(0, function_index, test_table);
    set_index(function_index, test_table);
    go_top(test_table);
}

}  // namespace zam::benchdemo
