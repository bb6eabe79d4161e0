#pragma once
// Fuzz entry: RESTORE FROM a memory-variable file of arbitrary bytes, into
// variables of several lengths (a character variable, a real, a date, a
// logical, and names that the file may or may not hold), then SAVE of the
// same list merged into the file (mode 1), then RESTORE again.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_env.hpp"
#include "runtime/memvar/memvar_file.hpp"

namespace zam::fuzz {

inline void memvar_input(const std::uint8_t* data, std::size_t size) {
    FreshRuntime rt;
    put_bytes("F.MEM", data, size);
    char whatport[5] = "LPT1";
    double real = 1.5;
    std::uint8_t date[4] = {1, 2, 0xD0, 0x07};
    std::uint16_t flag = 1;
    char longer[256] = "Text";
    MemVar list[] = {
        {0, "whatport", sizeof whatport, whatport}, {0, "betrag", sizeof real, &real},
        {0, "datum", sizeof date, date},            {0, "flag", sizeof flag, &flag},
        {0, "langer", sizeof longer, longer},       {0, "a", 1, longer},
        {memvar_list_end, nullptr, 0, nullptr},
    };
    rt.run([&] { restore_variables("F.MEM", list); });
    for (MemVar* v = list; v->flag != memvar_list_end; ++v) v->flag = 0;
    rt.run([&] { save_variables(1, "F.MEM", list); });
    rt.run([&] { restore_variables("F", list); });
}

// Seeds: files written by SAVE TO (one variable, several, and a merge).
inline void memvar_seeds(const std::string& dir) {
    FreshRuntime rt;
    char whatport[5] = "LPT2";
    double real = -12.25;
    char text[31] = "Grüße aus Köln";
    MemVar one[] = {{0, "whatport", sizeof whatport, whatport}, {memvar_list_end, nullptr, 0, nullptr}};
    MemVar many[] = {{0, "whatport", sizeof whatport, whatport}, {0, "betrag", sizeof real, &real},
                     {0, "gruss", sizeof text, text}, {memvar_list_end, nullptr, 0, nullptr}};
    int k = 0;
    for (MemVar* list : {one, many}) {
        rt.run([&] { save_variables(0, "S.MEM", list); });
        std::FILE* in = std::fopen("S.MEM", "rb");
        if (in == nullptr) continue;
        char buf[4096];
        const std::size_t n = std::fread(buf, 1, sizeof buf, in);
        std::fclose(in);
        const std::string out = dir + "/saved" + std::to_string(k++);
        put_bytes(out.c_str(), reinterpret_cast<const std::uint8_t*>(buf), n);
    }
}

}  // namespace zam::fuzz
