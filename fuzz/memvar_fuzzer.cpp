// libFuzzer target: see fuzz/memvar_entry.hpp.
#include "fuzz/memvar_entry.hpp"

#include <cstdlib>

// ZAM_FUZZ_SEEDS=dir: writes seed inputs made by the engine itself into dir.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("ZAM_FUZZ_SEEDS")) {
        zam::fuzz::memvar_seeds(dir);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zam::fuzz::memvar_input(data, size);
    return 0;
}
