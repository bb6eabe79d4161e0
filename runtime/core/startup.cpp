#include "runtime/core/startup.hpp"

#include "runtime/core/gate.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/platform/host_text.hpp"

namespace zam {

void run_initializers(std::span<InitRecord> table) {
    for (;;) {
        InitRecord* kept = nullptr;
        std::uint16_t lowest = init_already_run;
        for (InitRecord& r : table) {
            if (r.signature != init_signature) break;
            if (r.priority < lowest) {
                lowest = r.priority;
                kept = &r;
            }
        }
        if (!kept) return;
        if (kept->entry) kept->entry();
        kept->priority = init_already_run;
    }
}

std::string command_tail_from_arguments(int argc, char** argv) {
    constexpr std::size_t dos_tail_max = 126;
    std::string tail;
    for (int i = 1; i < argc && argv[i]; ++i) {
        tail += ' ';
        std::string arg;
        dos_text_from_host(argv[i], arg);
        tail += arg;
    }
    if (tail.size() > dos_tail_max) tail.resize(dos_tail_max);
    return tail;
}

void program_entry(int argc, char** argv, std::span<InitRecord> table, MainProcedure main_procedure,
                   InitRoutine chain_end) {
    const std::string tail = command_tail_from_arguments(argc, argv);
    run_initializers(table);
    if (chain_end) chain_end();
    if (main_procedure) main_procedure(tail.c_str());
    program_exit(0);
}

void core_version_init() {
    DosVersion v = gate_call().version();
    settings.dos_version = static_cast<std::uint16_t>((v.major << 8) | v.minor);
    if (v.major < 2) runtime_error(311);
}

void empty_init() {}

}  // namespace zam
