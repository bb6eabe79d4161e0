#include "runtime/core/close_registry.hpp"

#include "runtime/core/runtime_error.hpp"

namespace zam {

namespace {
CloseEntry entries[close_registry_size];
}  // namespace

int register_close(CloseRoutine routine, void* object, CloseKind kind) {
    for (int i = 0; i < close_registry_size; ++i) {
        if (entries[i].routine == nullptr) {
            entries[i] = CloseEntry{routine, object, kind};
            return i;
        }
    }
    runtime_error(263);
    return -1;
}

void unregister_close(int entry) {
    if (entry < 0 || entry >= close_registry_size) return;
    entries[entry] = CloseEntry{};
}

void check_not_registered(const void* object) {
    for (const CloseEntry& e : entries) {
        if (e.routine != nullptr && e.object == object) {
            runtime_error(289);
            return;
        }
    }
}

void close_databases() {
    for (int i = 0; i < close_registry_size; ++i) {
        CloseEntry e = entries[i];
        if (e.routine != nullptr && e.kind == CloseKind::table) e.routine(e.object);
    }
}

void close_all_registered() {
    for (int i = 0; i < close_registry_size; ++i) {
        CloseEntry e = entries[i];
        if (e.routine == nullptr) continue;
        // Freed before the call: if the close raises a runtime error, the
        // program end that follows does not close this object a second time.
        entries[i] = CloseEntry{};
        e.routine(e.object);
    }
}

const CloseEntry& close_entry(int position) { return entries[position]; }

void close_at_exit_init() { exit_close_hook = close_all_registered; }

void reset_close_registry() {
    for (CloseEntry& e : entries) e = CloseEntry{};
}

}  // namespace zam
