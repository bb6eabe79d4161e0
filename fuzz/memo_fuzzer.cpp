// libFuzzer target: see fuzz/memo_entry.hpp.
#include "fuzz/memo_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zam::fuzz::memo_input(data, size);
    return 0;
}
