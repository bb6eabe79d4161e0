// libFuzzer target: see fuzz/text_entry.hpp.
#include "fuzz/text_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zam::fuzz::text_input(data, size);
    return 0;
}
