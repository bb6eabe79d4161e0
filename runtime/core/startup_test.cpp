// Start-up: the initialiser chain and the program entry.
#include "runtime/core/startup.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"

namespace zam {
namespace {

std::vector<std::string> ran;

template <int N>
void mark() {
    ran.push_back(std::to_string(N));
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override { ran.clear(); }
};

TEST_F(Startup, ChainRunsByPriorityEqualOnesInTableOrder) {
    // The address book's table: 8, 7, 6, 3, 4, 2, 5, 5, 1.
    InitRecord table[] = {
        {init_signature, 8, mark<8>}, {init_signature, 7, mark<7>},  {init_signature, 6, mark<6>},
        {init_signature, 3, mark<3>}, {init_signature, 4, mark<4>},  {init_signature, 2, mark<2>},
        {init_signature, 5, mark<50>}, {init_signature, 5, mark<51>}, {init_signature, 1, mark<1>},
    };
    run_initializers(table);
    EXPECT_EQ(ran, (std::vector<std::string>{"1", "2", "3", "4", "50", "51", "6", "7", "8"}));
    for (const InitRecord& r : table) EXPECT_EQ(r.priority, init_already_run);
    ran.clear();
    run_initializers(table);
    EXPECT_TRUE(ran.empty()) << "marked records never run again";
}

TEST_F(Startup, MarkedPrioritiesNeverRunAndTheSignatureEndsTheTable) {
    InitRecord table[] = {
        {init_signature, 0xFFFF, mark<1>},
        {init_signature, 0xFFFE, mark<2>},
        {init_signature, 0, mark<3>},
        {0x1234, 1, mark<4>},  // the table ends here
        {init_signature, 1, mark<5>},
    };
    run_initializers(table);
    EXPECT_EQ(ran, (std::vector<std::string>{"3"}));
    run_initializers(std::span<InitRecord>());
}

void tail_main(const char* tail) { ran.push_back(std::string("main[") + tail + "]"); }

TEST_F(Startup, EntryRunsChainThenChainEndThenMainThenEndsWithZero) {
    InitRecord table[] = {{init_signature, 5, mark<5>}, {init_signature, 4, mark<4>}};
    char prog[] = "adressbuch", mono[] = "MONO";
    char* argv[] = {prog, mono, nullptr};
    ProcessEndCapture end;
    ASSERT_TRUE(end.run([&] { program_entry(2, argv, table, tail_main, mark<99>); }));
    EXPECT_EQ(end.exit_code(), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"4", "5", "99", "main[ MONO]"}));
    ran.clear();
    ASSERT_TRUE(end.run([&] { program_entry(1, argv, std::span<InitRecord>(), tail_main, nullptr); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"main[]"})) << "no records: straight to main";
}

TEST_F(Startup, CommandTail) {
    struct Case {
        std::vector<const char*> args;
        std::string tail;
    };
    const Case cases[] = {
        {{"p"}, ""},
        {{"p", "mono"}, " mono"},
        {{"p", "a", "b c"}, " a b c"},
        {{"p", "Größe"}, " Gr\x94\xE1" "e"},
        {{"p", "€"}, " ?"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        EXPECT_EQ(command_tail_from_arguments(int(c.args.size()), argv.data()), c.tail);
    }
    std::string longer(300, 'x');
    char p[] = "p";
    char* argv[] = {p, longer.data(), nullptr};
    EXPECT_EQ(command_tail_from_arguments(2, argv).size(), 126u) << "as long as a DOS command tail can be";
}

TEST_F(Startup, VersionCheck) {
    ProcessEndCapture end;
    EXPECT_FALSE(end.run(core_version_init));
    EXPECT_EQ(settings.dos_version, 0x0500);
    struct OldDos : DosServicesWrapper {
        using DosServicesWrapper::DosServicesWrapper;
        DosVersion version() override { return DosVersion{1, 25}; }
    };
    ScopedDosServices<OldDos> old;
    EXPECT_TRUE(end.run(core_version_init));
    EXPECT_EQ(end.error(), 311);
    EXPECT_EQ(end.output(), "\r\nZAM Laufzeitfehler Nr.: 000311\r\n\r\n");
    EXPECT_EQ(settings.dos_version, 0x0119);
}

}  // namespace
}  // namespace zam
