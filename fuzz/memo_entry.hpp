#pragma once
// Fuzz entry: a memo file of arbitrary bytes, loaded through a table.
//
// Input: 8 bytes giving the memo block numbers of four records (16 bits
// each, most of them small so that they land inside the file), then the
// memo file.  The table F.DBF (NAME C10, NOTE M10, with memo file) is made
// byte by byte; every record's memo is read line by line, and a memo is
// written to the last record (which asks the file's header for its next
// free block).  Bit 6 of the first byte opens the table in shared use, so
// the memo goes to the end of the file under the memo file's lock.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_env.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_lock.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::fuzz {

// F.DBF with the memo block numbers of its records.
inline std::string memo_table_bytes(const std::vector<std::uint32_t>& blocks) {
    const std::uint16_t reclen = 1 + 10 + 10;
    const std::uint16_t hlen = 32 * 3 + 1;
    std::string b(hlen, '\0');
    b[0] = static_cast<char>(0x83);
    b[1] = 100;
    b[2] = 1;
    b[3] = 1;
    const std::uint32_t n = static_cast<std::uint32_t>(blocks.size());
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    b[8] = static_cast<char>(hlen & 0xFF);
    b[9] = static_cast<char>(hlen >> 8);
    b[10] = static_cast<char>(reclen);
    b[11] = 0;
    const char* names[2] = {"NAME", "NOTE"};
    const char types[2] = {'C', 'M'};
    for (int f = 0; f < 2; ++f) {
        std::string d(32, '\0');
        d.replace(0, std::string(names[f]).size(), names[f]);
        d[11] = types[f];
        d[16] = 10;
        b.replace(32 + 32 * f, 32, d);
    }
    b[hlen - 1] = 0x0D;
    int i = 0;
    for (std::uint32_t block : blocks) {
        char rec[32];
        std::snprintf(rec, sizeof rec, " Satz %-5d%10u", ++i, block);
        b.append(rec, reclen);
    }
    b += '\x1A';
    return b;
}

inline void memo_input(const std::uint8_t* data, std::size_t size) {
    FreshRuntime rt;
    std::vector<std::uint32_t> blocks;
    std::size_t at = 0;
    for (int i = 0; i < 4 && at + 2 <= size; ++i, at += 2) {
        std::uint32_t v = data[at] | (std::uint32_t(data[at + 1]) << 8);
        blocks.push_back(v < 0xF000 ? v % 64 : v);
    }
    while (blocks.size() < 4) blocks.push_back(1);
    const std::string table = memo_table_bytes(blocks);
    put_bytes("F.DBF", reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
    put_bytes("F.DBT", data + at, size - at);

    if (size > 0 && (data[0] & 0x40) != 0) settings.exclusive_on = 0;
    CharField<10> name{"name"};
    MemoField note{"note"};
    TableDef def("F.DBF", {&name, &note});
    rt.run([&] {
        use_table(def);
        go_top(def);
        char line[256];
        for (int steps = 0; !eof(&def) && steps < 8; ++steps) {
            fetch_fields({&name, &note});
            memo_open(note, kMemoRead);
            for (int lines = 0; !memo_at_end(note) && lines < 100000; ++lines) memo_read_line(note, line);
            memo_close(note);
            skip_records(def, 1);
        }
        go_bottom(def);
        if (settings.exclusive_on == 0) lock_record(&def);
        fetch_fields({&note});
        memo_open(note, kMemoAppend);
        memo_write_line(note, "Neue Zeile");
        before_change(def);
        memo_close(note);
        store_field(note);
        close_table(def);
    });
}

}  // namespace zam::fuzz
