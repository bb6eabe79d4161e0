#pragma once
// Fuzz entry: the parsers of program text.  The first byte chooses the
// parser, the rest is the text (cut at its first zero byte, as the runtime
// only ever sees zero-terminated values of at most 255 characters):
// colour strings (SET COLOR TO), pictures with their function strings and
// the literal merge and number laying on the parsed template, val_real,
// val_int and date_from_text.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_env.hpp"
#include "runtime/input/number_picture.hpp"
#include "runtime/input/picture.hpp"
#include "runtime/screen/colour.hpp"
#include "runtime/values/date_value.hpp"
#include "runtime/values/number_text.hpp"

namespace zam::fuzz {

inline void text_input(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return;
    FreshRuntime rt;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));
    if (text.size() > 255) text.resize(255);
    const char* s = text.c_str();
    rt.run([&] {
        switch (data[0] % 6) {
            case 0: {
                parse_color(s);
                // Standard, enhanced and border parts of one SET COLOR TO.
                const std::size_t cut = text.find(',');
                const std::string first = text.substr(0, cut);
                const std::string rest = cut == std::string::npos ? std::string() : text.substr(cut + 1);
                set_color(first.c_str(), rest.c_str(), s);
                break;
            }
            case 1:
            case 2: {
                // "@functions template": function string and picture apart,
                // or the whole as one picture.
                Picture p{};
                const std::size_t blank = text.find(' ');
                const std::string fn = text.substr(0, blank);
                if (data[0] % 6 == 1)
                    parse_picture(p, fn.c_str(), s, kGetNumberFunctions);
                else
                    parse_picture(p, nullptr, s, kSayNumberFunctions);
                char buffer[600];
                std::memset(buffer, ' ', 300);
                buffer[300] = 0;
                const std::uint16_t data_length = p.template_length < 300 ? p.template_length : 299;
                buffer[data_length] = 0;
                merge_literals(buffer, data_length, p.tmpl, p.template_length, p.has(kFnRaw));
                lay_number(buffer, "  -123.45", p.tmpl, p.template_length);
                std::uint16_t ints = 0, decs = 0;
                count_number_slots(p.tmpl, p.template_length, ints, decs);
                break;
            }
            case 3: {
                double r = 0;
                val_real(r, s);
                char out[256];
                format_real(out, r, -1, -1);
                str(out, r, 20, 4);
                break;
            }
            case 4: {
                std::int32_t big = 0;
                std::int16_t small = 0;
                val_int(s, &big, 4);
                val_int(s, &small, 2);
                val_int(s);
                break;
            }
            case 5: {
                DateValue d = date_from_text(s);
                char out[256];
                date_value_to_text(out, d);
                break;
            }
        }
    });
}

}  // namespace zam::fuzz
