#pragma once
// Fuzz entry: an index file of arbitrary bytes over a small valid table.
//
// Input: one byte choosing the key (bit 0: NAME as an expression key of 11
// bytes, else N as a signed 32-bit key; bit 1: shared table), then the
// index file.  The table F.DBF (NAME C10, N N6, eight records) is made byte
// by byte.  SET INDEX TO, GO TOP, GO BOTTOM, SKIP both ways, SEEK, and one
// REPLACE of the key field (key maintenance), then the table is closed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_env.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_descriptor.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_seek.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_lock.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::fuzz {

inline std::string index_table_bytes() {
    const std::uint16_t reclen = 1 + 10 + 6;
    const std::uint16_t hlen = 32 * 3 + 1;
    const int n = 8;
    std::string b(hlen, '\0');
    b[0] = 0x03;
    b[1] = 100;
    b[2] = 1;
    b[3] = 1;
    b[4] = n;
    b[8] = static_cast<char>(hlen);
    b[10] = static_cast<char>(reclen);
    b.replace(32, 4, "NAME");
    b[32 + 11] = 'C';
    b[32 + 16] = 10;
    b.replace(64, 1, "N");
    b[64 + 11] = 'N';
    b[64 + 16] = 6;
    b[hlen - 1] = 0x0D;
    const char* names[n] = {"Meier", "Anton", "Zander", "Berta", "Meier", "Xaver", "Cäsar", "Dora"};
    for (int i = 0; i < n; ++i) {
        char rec[32];
        std::snprintf(rec, sizeof rec, "%c%-10.10s%6d", i == 3 ? '*' : ' ', names[i], (i * 37) % 11 - 5);
        b.append(rec, reclen);
    }
    b += '\x1A';
    return b;
}

struct IndexFuzzTable {
    CharField<10> name{"name"};
    NumField<6> n{"n"};
    TableDef def{"F.DBF", {&name, &n}};
    std::uint8_t key[16] = {};
    IndexDescriptor index;
};
inline IndexFuzzTable* index_fuzz_table = nullptr;

inline void fuzz_name_key(std::uint8_t* k) {
    fetch_fields({&index_fuzz_table->name});
    std::memset(k, ' ', 10);
    std::memcpy(k, index_fuzz_table->name.value, std::strlen(index_fuzz_table->name.value));
    k[10] = 0;
}
inline void fuzz_n_key(std::uint8_t* k) {
    fetch_fields({&index_fuzz_table->n});
    const std::uint32_t v = static_cast<std::uint32_t>(index_fuzz_table->n.value);
    for (int i = 0; i < 4; ++i) k[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// SEEK of a signed 32-bit key as a translated program compares it.
inline int fuzz_n_compare(const std::uint8_t* search, const std::uint8_t* key, std::uint16_t) {
    std::int32_t a = 0, b = 0;
    std::memcpy(&a, search, 4);
    const std::uint32_t k = key[0] | (std::uint32_t(key[1]) << 8) | (std::uint32_t(key[2]) << 16) |
                            (std::uint32_t(key[3]) << 24);
    b = static_cast<std::int32_t>(k);
    return a < b ? -1 : a > b ? 1 : 0;
}

inline void index_input(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return;
    FreshRuntime rt;
    index_init();
    const std::string table = index_table_bytes();
    put_bytes("F.DBF", reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
    put_bytes("F.ZIX", data + 1, size - 1);
    const bool by_name = (data[0] & 1) != 0;
    if ((data[0] & 2) != 0) settings.exclusive_on = 0;

    IndexFuzzTable t;
    index_fuzz_table = &t;
    t.index.key_type = by_name ? kKeyCharacter : kKeySigned32;
    t.index.key_length = by_name ? 11 : 4;
    t.index.key_buffer = t.key;
    t.index.compute_key = by_name ? fuzz_name_key : fuzz_n_key;
    if (by_name) t.index.entry_compare = character_entry_compare;
    std::strcpy(t.index.file_name, "F.ZIX");
    rt.run([&] {
        use_table(t.def);
        set_index(t.index, t.def);
        go_top(t.def);
        for (int i = 0; i < 12 && !eof(&t.def); ++i) skip_records(t.def, 1);
        go_bottom(t.def);
        for (int i = 0; i < 12 && !bof_of(&t.def); ++i) skip_records(t.def, -1);
        skip_records(t.def, 3);
        if (by_name) {
            seek(seek_compare, kKeyCharacter, "Meier", t.def);
            seek(seek_compare, kKeyCharacter, "", t.def);
        } else {
            const std::int32_t v = 1;
            seek(fuzz_n_compare, kKeySigned32, &v, t.def);
        }
        go_record(t.def, 2);
        if (settings.exclusive_on == 0) lock_record(&t.def);
        fetch_fields({&t.name, &t.n});
        before_change(t.def);
        std::strcpy(t.name.value, "Neu");
        t.n.value = 4;
        store_field(t.name);
        store_field(t.n);
        skip_records(t.def, 1);
        close_table(t.def);
    });
    index_fuzz_table = nullptr;
}

// Seeds: indexes built by INDEX ON over the fuzz table (both keys, a small
// and a larger table so that the tree has inner pages), each written into
// `dir` with its leading choice byte.
inline void index_seeds(const std::string& dir) {
    for (int choice = 0; choice < 4; ++choice) {
        FreshRuntime rt;
        index_init();
        std::string table = index_table_bytes();
        put_bytes("F.DBF", reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
        IndexFuzzTable t;
        index_fuzz_table = &t;
        const bool by_name = (choice & 1) != 0;
        t.index.key_type = by_name ? kKeyCharacter : kKeySigned32;
        t.index.key_length = by_name ? 11 : 4;
        t.index.key_buffer = t.key;
        t.index.compute_key = by_name ? fuzz_name_key : fuzz_n_key;
        if (by_name) t.index.entry_compare = character_entry_compare;
        std::strcpy(t.index.file_name, "F.ZIX");
        rt.run([&] {
            use_table(t.def);
            if (choice >= 2) {  // 600 records: several leaf pages
                for (int i = 0; i < 600; ++i) {
                    append_blank(t.def);
                    std::snprintf(t.name.value, sizeof t.name.value, "N%05d", (i * 7919) % 1000);
                    t.n.value = (i * 31) % 997 - 400;
                    store_field(t.name);
                    store_field(t.n);
                }
            }
            index_on(0, t.index, t.def);
            close_table(t.def);
        });
        index_fuzz_table = nullptr;
        std::FILE* in = std::fopen("F.ZIX", "rb");
        if (in == nullptr) continue;
        std::string bytes(1, static_cast<char>(choice & 1));
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) bytes.append(buf, n);
        std::fclose(in);
        const std::string out = dir + "/built" + std::to_string(choice);
        put_bytes(out.c_str(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // The same file under a shared table.
        bytes[0] = static_cast<char>(bytes[0] | 2);
        const std::string shared = out + "s";
        put_bytes(shared.c_str(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

}  // namespace zam::fuzz
