// libFuzzer target: see fuzz/table_entry.hpp.
#include "fuzz/table_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zam::fuzz::table_input(data, size);
    return 0;
}
