// benchdemo's four workloads without the screen, timed phase by phase: the
// same procedures the demo's tests run, at the demo's sizes and at large
// ones, each large figure next to its goal.
//   benchdemo_bench [records]      (records of the large table runs,
//                                   1,000,000 unless given)
// Prints "<workload> <size> <phase> ms=<milliseconds> [goal ms=<goal>]" per
// phase, checks that every run did its work (LOCATE found record N+1, the
// counts, the index files pass the checker) and ends with exit code 1 when a
// check fails.  ZAM_MEMORY sets the arena as for the programs.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// Benchmark programs link only the runtime, so the demo's phase procedures
// are compiled in here from the program's own source.
#include "apps/benchdemo/benchdemo_phases.cpp"
#include "runtime/core/arena.hpp"
#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/startup.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_check.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/table/navigation.hpp"

using namespace zam;
using namespace zam::benchdemo;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("CHECK FAILED: %s\n", what);
        ++failures;
    }
}

const char* strategy_name(BuildStrategy s) {
    switch (s) {
        case BuildStrategy::kTableInMemory: return "table-in-memory";
        case BuildStrategy::kKeysInMemory: return "keys-in-memory";
        case BuildStrategy::kSortedRuns: return "sorted-runs";
        default: return "?";
    }
}

// How the last index build went: its strategy, and of its time the part
// spent gathering keys and the part spent sorting (the rest writes the tree).
void build_line(long records) {
    const BuildReport& r = last_build_report();
    std::printf("%-9s %9ld   (index build: %s, keys gathered in %.1f ms, sorted in %.1f ms)\n", "", records,
                strategy_name(r.strategy), r.collect_ms, r.sort_ms);
}

// Runs `work` once and prints its line; `goal_ms` 0 = no goal.
double phase(const char* workload, long size, const char* name, double goal_ms,
             const std::function<void()>& work) {
    auto t0 = std::chrono::steady_clock::now();
    work();
    auto t1 = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    std::printf("%-9s %9ld %-8s ms=%9.1f", workload, size, name, ms);
    if (goal_ms > 0) std::printf("   goal ms=%7.1f %s", goal_ms, ms <= goal_ms ? "met" : "MISSED");
    std::printf("\n");
    std::fflush(stdout);
    return ms;
}

void integer_workload(std::int32_t rounds, double goal) {
    phase("integer", rounds, "loop", goal, [&] { integer_loop(rounds); });
}

void real_workload(std::int32_t rounds, double goal) {
    double limit;
    long_to_real(limit, rounds);
    phase("real", rounds, "loop", goal, [&] { real_loop(limit); });
}

void database_workload(std::int32_t records, double goal_append, double goal_index, double goal_locate) {
    delete_test_files();
    phase("database", records, "append", goal_append, [&] { fill_test_table(plain_index, records, true); });
    phase("database", records, "index", goal_index, [] { build_plain_index(); });
    build_line(records);
    phase("database", records, "locate", goal_locate, [] { locate_x_record(); });
    check(settings.found_flag == 1, "LOCATE found the X record");
    check(recno_of(&test_table) == static_cast<std::uint32_t>(records) + 1, "LOCATE stopped on the X record");
    check(record_count_of(&test_table) == static_cast<std::uint32_t>(records) + 1, "table holds N + 1 records");
    close_databases();
    IndexCheckResult r = check_index_file("testx.zix", kKeyCharacter);
    check(r.ok && r.entries == static_cast<std::uint32_t>(records) + 2, "plain index passes the checker");
}

void udf_workload(std::int32_t records, double goal_append, double goal_index) {
    delete_test_files();
    phase("udf-index", records, "append", goal_append, [&] { fill_test_table(function_index, records, false); });
    phase("udf-index", records, "index", goal_index, [] { build_function_index(); });
    build_line(records);
    check(record_count_of(&test_table) == static_cast<std::uint32_t>(records), "table holds N records");
    close_databases();
    IndexCheckResult r = check_index_file("testx.zix", kKeyCharacter);
    check(r.ok && r.entries == static_cast<std::uint32_t>(records) + 1, "function index passes the checker");
}

}  // namespace

int main(int argc, char** argv) {
    std::int32_t records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (records < 1) records = 1000000;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zam-benchdemo-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    // benchdemo's initialisers that matter without a screen.
    memory_arena_init();
    work_buffer_init();
    index_init();
    close_at_exit_init();
    std::printf("arena %u KiB\n", arena_paragraphs_from_environment() / 64);

    // The goals: a quarter of the widely used compiler's figures on this
    // kind of machine (0.81 s, 0.14 s; 2.09 s, 0.29 s, 1.50 s; 0.53 s).
    std::printf("-- the demo's sizes\n");
    integer_workload(300000, 0);
    real_workload(30000, 0);
    database_workload(1000, 0, 0, 0);
    udf_workload(5000, 0, 0);

    std::printf("-- large sizes\n");
    integer_workload(30000000, 810.0 / 4);
    real_workload(3000000, 140.0 / 4);
    const double scale = records / 1e6;  // goals are for 1,000,000 records
    database_workload(records, 2090.0 / 4 * scale, 290.0 / 4 * scale, 1500.0 / 4 * scale);
    udf_workload(records, 0, 530.0 / 4 * scale);

    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
    if (failures) std::printf("%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
