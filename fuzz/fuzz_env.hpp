#pragma once
// Shared set-up of the fuzz entries (also replayed by the normal test suite,
// runtime/index/hardening_fuzz_regressions_test.cpp).
//
// Each entry writes its input as a file into a scratch directory that is
// the current directory for the whole process, starts the runtime afresh
// (settings at their start values, a new small arena, an empty close
// registry, the do-nothing hooks) and runs its operations under a
// ProcessEndCapture: a runtime error is a correct answer to bad input and
// ends the run; a crash, a sanitizer report or a hang is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/core/arena.hpp"
#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/table/index_hooks.hpp"

namespace zam::fuzz {

// The process's scratch directory, made current on first use.  Under
// /dev/shm where it exists: the entries write a file per run.
inline const std::string& scratch_dir() {
    // Never destroyed: the exit handler that removes the directory runs
    // after the destructors of function-local statics.
    static const std::string* const dir = [] {
        std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        auto* made = new std::string(base + "/zam-fuzz-XXXXXX");
        if (mkdtemp(made->data()) == nullptr) std::abort();
        std::filesystem::current_path(*made);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch_dir(), ec);
        });
        return made;
    }();
    return *dir;
}

inline void put_bytes(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (f == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// A fresh runtime for one input.  8 MiB of arena keep a run cheap while
// leaving the engines their usual caches.
class FreshRuntime {
public:
    FreshRuntime() {
        // Every run in the scratch directory (a replaying test may have
        // changed back to its own directory in between).
        std::filesystem::current_path(scratch_dir());
        settings = RuntimeSettings{};
        previous_ = install_arena(std::make_unique<Arena>(std::uint32_t(0x80000), 0x400));
        reset_close_registry();
        close_at_exit_init();
        reset_index_hooks();
    }
    ~FreshRuntime() {
        // Whatever the run left open is closed before the next input.
        end_.run([] { close_databases(); });
        reset_close_registry();
        reset_index_hooks();
        install_arena(std::move(previous_));
        settings = RuntimeSettings{};
    }
    FreshRuntime(const FreshRuntime&) = delete;
    FreshRuntime& operator=(const FreshRuntime&) = delete;

    // Runs `f`; a runtime error (or any program end) stops it.
    template <class F>
    void run(F&& f) {
        end_.run(std::forward<F>(f));
    }

private:
    ProcessEndCapture end_;
    std::unique_ptr<Arena> previous_;
};

}  // namespace zam::fuzz
