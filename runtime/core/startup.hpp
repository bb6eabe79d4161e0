#pragma once
// Program start-up: the command tail, the initialiser chain, the main
// procedure.
//
// A program's main() hands its arguments, its initialiser table and its
// main procedure to program_entry:
//
//   zam::InitRecord init_table[] = {
//       {zam::init_signature, 8, zam::close_at_exit_init},
//       {zam::init_signature, 7, zam::index_init},
//       ...
//       {zam::init_signature, 1, zam::core_version_init},
//   };
//   int main(int argc, char** argv) {
//       zam::program_entry(argc, argv, init_table, adressbuch_main, zam::console_init);
//   }
//
// program_entry, in this order:
//   1. builds the DOS command tail from argv[1..]: each argument after one
//      blank (so a non-empty tail keeps its leading blank: " MONO"),
//      converted from UTF-8 to code page 437 ("?" for characters it lacks),
//      at most 126 characters as in DOS; no arguments give "";
//   2. run_initializers over the table;
//   3. calls `chain_end` when given: the full runtime passes console_init,
//      which therefore runs last whether or not the console record ran it;
//      the minimal runtime passes nullptr;
//   4. calls the main procedure with the tail;
//   5. program_exit(0) (runtime/core/runtime_error.hpp).
//
// run_initializers: scans the table from its start while the signature is
// DADAh (and within the span), keeping the first record whose priority is
// strictly lower than the lowest seen so far, starting from FFFEh; runs it,
// marks it FFFEh, and scans again from the start until no record is kept.
// Equal priorities run in table order; FFFEh and FFFFh never run.  The
// chain is not re-entrant.
#include <cstdint>
#include <span>
#include <string>

namespace zam {

inline constexpr std::uint16_t init_signature = 0xDADA;
inline constexpr std::uint16_t init_already_run = 0xFFFE;

using InitRoutine = void (*)();

struct InitRecord {
    std::uint16_t signature = init_signature;
    std::uint16_t priority = 0;
    InitRoutine entry = nullptr;
};

using MainProcedure = void (*)(const char* command_tail);

void run_initializers(std::span<InitRecord> table);

std::string command_tail_from_arguments(int argc, char** argv);

[[noreturn]] void program_entry(int argc, char** argv, std::span<InitRecord> table, MainProcedure main_procedure,
                                InitRoutine chain_end);

// The records of the core's modules, for the programs' tables.  The tables
// of the system's programs, in table (link) order:
//   adressbuch: close-at-exit 8, index 7, printer 6, work buffer 3, keyboard
//               stuffing 4, arena 2, an empty record 5, console 5, version 1
//               (chain end: console_init)
//   benchdemo:  index 7, work buffer 3, close-at-exit 8, keyboard stuffing 4,
//               arena 2, version 1, and an empty record 5 (chain end:
//               console_init; no printer, no display-list module)
//   hallo:      the minimal runtime's single console record at priority 4
//               (chain end: none)
// Initialisers of the core's modules (priorities 1, 2, 3, 8; 2 and 3 are
// memory_arena_init and work_buffer_init of runtime/core/arena.hpp, 8 is
// close_at_exit_init of runtime/core/close_registry.hpp).
// Priority 1: asks DOS for its version through the plain gate, stores it in
// settings.dos_version (major in the high byte); major below 2 raises 311.
void core_version_init();
// The record of a module whose initialiser does nothing.
void empty_init();

void memory_arena_init();        // runtime/core/arena.hpp
void work_buffer_init();         // runtime/core/arena.hpp
void close_at_exit_init();       // runtime/core/close_registry.hpp

inline constexpr InitRecord core_version_init_record{init_signature, 1, core_version_init};
inline constexpr InitRecord memory_arena_init_record{init_signature, 2, memory_arena_init};
inline constexpr InitRecord work_buffer_init_record{init_signature, 3, work_buffer_init};
inline constexpr InitRecord close_at_exit_init_record{init_signature, 8, close_at_exit_init};
constexpr InitRecord empty_init_record(std::uint16_t priority) { return InitRecord{init_signature, priority, empty_init}; }

}  // namespace zam
