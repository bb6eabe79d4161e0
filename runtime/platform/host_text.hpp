#pragma once
// Conversion between the runtime's code page 437 text and the host's UTF-8,
// for what crosses the platform boundary: file names and text written to
// standard output.  (The platform sits below the values layer, so it uses
// only that layer's header-only table and UTF-8 decoder, no link to it.)
#include <cstdint>
#include <string>
#include <string_view>

namespace zam {

// UTF-8 form of code page 437 text (bytes below 80h unchanged).
std::string host_text_from_dos(std::string_view cp437);
// Code page 437 form of UTF-8 text.  Characters without a code page 437
// code (and malformed bytes) become `missing`; answers false if any did.
bool dos_text_from_host(std::string_view utf8, std::string& out, char missing = '?');

// Upper case of a code page 437 byte as DOS folds file names: ASCII letters
// and the accented letters that have a capital in code page 437.
std::uint8_t dos_name_upper(std::uint8_t c);

}  // namespace zam
