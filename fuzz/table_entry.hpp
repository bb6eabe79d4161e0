#pragma once
// Fuzz entry: a table file of arbitrary bytes, opened and walked.
//
// The bindings are made from the input's own field descriptors (up to 32,
// names and widths as stored, unknown types read as C), so every field of a
// plausible header is fetched; SET IGNORE MISSING lets a mismatch through.
// Then USE, GO TOP, SKIP forward to the end and back to the start, GO to the
// last record and to one past it, fetching every field on each stop; then
// an APPEND BLANK with a REPLACE of the first field and a DELETE, so that
// the header and record writes meet the damaged file too.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_env.hpp"
#include "runtime/table/field_binding.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_def.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::fuzz {

// A binding with a width chosen at run time.
struct AnyField : FieldBinding {
    alignas(8) unsigned char value[256] = {};
    std::string owned_name;
    AnyField(const std::string& field_name, char t, std::uint8_t w)
        : FieldBinding(field_name.c_str(), t, code_for(t), w, 0, store_for(t), fetch_for(t), value,
                       size_for(t, w), sizeof(AnyField)),
          owned_name(field_name) {
        name = owned_name.c_str();
    }
    static std::uint8_t code_for(char t) {
        return t == 'M' ? kTypeCodeMemo : t == 'D' ? kTypeCodeDate : t == 'N' ? kTypeCodeNumber : kTypeCodeChar;
    }
    static StoreFn store_for(char t) {
        return t == 'M' ? store_memo : t == 'D' ? store_date : t == 'N' ? store_number : store_char;
    }
    static FetchFn fetch_for(char t) {
        return t == 'M' ? fetch_memo : t == 'D' ? fetch_date : t == 'N' ? fetch_number : fetch_char;
    }
    static std::uint16_t size_for(char t, std::uint8_t w) {
        return t == 'M' ? sizeof(MemoValue) : t == 'D' ? sizeof(DateValue) : t == 'N' ? 4 : w + 1;
    }
};

// Bindings for the descriptors found in `data` (a table's header).
inline std::vector<std::unique_ptr<AnyField>> fields_of(const std::uint8_t* data, std::size_t size) {
    std::vector<std::unique_ptr<AnyField>> out;
    for (std::size_t at = 32; at + 32 <= size && data[at] != 0x0D && out.size() < 32; at += 32) {
        std::string name;
        for (int i = 0; i < 10 && data[at + i] != 0; ++i) {
            const char c = static_cast<char>(data[at + i]);
            name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        if (name.empty() || name.find(' ') != std::string::npos) continue;
        char t = static_cast<char>(data[at + 11]);
        if (t != 'C' && t != 'D' && t != 'N' && t != 'M') t = 'C';
        std::uint8_t w = data[at + 16];
        if (w == 0) w = 1;
        if (t == 'D') w = 8;
        if (t == 'M') w = 10;
        if (t == 'N' && w > 20) w = 20;
        out.push_back(std::make_unique<AnyField>(name, t, w));
    }
    return out;
}

inline void fetch_all(std::vector<FieldBinding*>& list) {
    if (!list.empty()) fetch_fields(list.data(), list.size());
}

inline void walk_table(TableDef& def, std::vector<FieldBinding*>& list) {
    go_top(def);
    fetch_all(list);
    // Bounded walks: a header may claim four thousand million records.
    int steps = 0;
    while (!eof(&def) && ++steps < 2000) {
        skip_records(def, 1);
        fetch_all(list);
    }
    steps = 0;
    while (!bof_of(&def) && ++steps < 2000) {
        skip_records(def, -1);
        fetch_all(list);
    }
    go_bottom(def);
    fetch_all(list);
    const std::uint32_t n = record_count_of(&def);
    go_record(def, n);
    fetch_all(list);
    skip_records(def, -3);
    fetch_all(list);
    go_record(def, n + 1);
    fetch_all(list);
}

inline void table_input(const std::uint8_t* data, std::size_t size) {
    FreshRuntime rt;
    put_bytes("F.DBF", data, size);
    std::remove("F.DBT");
    auto fields = fields_of(data, size);
    std::vector<FieldBinding*> list;
    for (auto& f : fields) list.push_back(f.get());
    TableDef def("F.DBF", {});
    def.fields = list;
    def.field_count = static_cast<std::uint16_t>(list.size());
    for (FieldBinding* f : list) f->table = &def;
    settings.ignore_missing_fields = 1;
    rt.run([&] {
        use_table(def);
        if (def.work_area == nullptr) return;
        walk_table(def, list);
        append_blank(def);
        if (!list.empty() && list[0]->type == 'C') {
            fetch_fields(list.data(), 1);
            before_change(def);
            std::memcpy(list[0]->value_buffer, "Neu", 4);
            store_field(*list[0]);
        }
        go_top(def);
        delete_record(def);
        close_table(def);
    });
}

}  // namespace zam::fuzz
