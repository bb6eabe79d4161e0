#pragma once
// The close-at-exit registry: objects (open tables, open text files) that
// program end must close.
//
// 100 entries, identified by position 0 .. 99.  A free entry has no routine.
// The table engine registers every table it opens (kind 1) and keeps the
// entry to unregister it when it closes the table; text files register as
// kind 2.  At program end close_all_registered calls every used entry's
// routine in position order; each entry is freed just before its routine
// runs, so an object is closed at most once even when a close raises a
// runtime error and program end runs again from the reporter.
#include <cstdint>

namespace zam {

inline constexpr int close_registry_size = 100;

enum class CloseKind : std::uint16_t { table = 1, text_file = 2 };

using CloseRoutine = void (*)(void* object);

struct CloseEntry {
    CloseRoutine routine = nullptr;  // nullptr: free entry
    void* object = nullptr;          // passed to the routine
    CloseKind kind = CloseKind::table;
};

// Takes the first free entry (lowest position) and answers its position;
// runtime error 263 when all 100 are used (then, while a report is running,
// answers -1).
int register_close(CloseRoutine routine, void* object, CloseKind kind);
// Marks the entry free; a free or out-of-range entry is left alone.
void unregister_close(int entry);
// Runtime error 289 when `object` is already registered.
void check_not_registered(const void* object);
// CLOSE DATABASES: calls the routine of every used table entry (kind 1) in
// position order; text files stay open.  The routines unregister themselves.
void close_databases();
// Calls every registered routine in position order (program end).
void close_all_registered();
// The entry at `position` (for inspection).
const CloseEntry& close_entry(int position);

// Priority-8 initialiser: fills exit_close_hook with close_all_registered.
void close_at_exit_init();

// For tests only: frees every entry without calling its routine.
void reset_close_registry();

}  // namespace zam
