// Replays every input under fuzz/regressions/<target>/ through the entry
// function of its fuzz target (fuzz/*_entry.hpp), in the normal suite and
// under its sanitizers: each input that once crashed or hung a target, and
// a few damaged files kept from the fuzzers' corpora, must run to its end
// (a runtime error is an answer, a crash is not).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/index_entry.hpp"
#include "fuzz/memo_entry.hpp"
#include "fuzz/memvar_entry.hpp"
#include "fuzz/table_entry.hpp"
#include "fuzz/text_entry.hpp"

namespace zam {
namespace {

namespace fs = std::filesystem;

fs::path regressions_dir() {
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "regressions";
}

std::vector<std::uint8_t> bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Target {
    const char* name;
    void (*entry)(const std::uint8_t*, std::size_t);
};

class FuzzRegressions : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegressions, EveryKeptInputRunsToItsEnd) {
    const fs::path dir = regressions_dir() / GetParam().name;
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no inputs kept for " << GetParam().name;
    const std::string previous = fs::current_path().string();
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        SCOPED_TRACE(e.path().filename().string());
        const std::vector<std::uint8_t> b = bytes_of(e.path());
        GetParam().entry(b.data(), b.size());
        ++n;
    }
    fs::current_path(previous);
    EXPECT_GT(n, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions,
                         ::testing::Values(Target{"table", fuzz::table_input}, Target{"memo", fuzz::memo_input},
                                           Target{"index", fuzz::index_input},
                                           Target{"memvar", fuzz::memvar_input},
                                           Target{"text", fuzz::text_input}),
                         [](const ::testing::TestParamInfo<Target>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zam
