#pragma once
// Test support of benchdemo: runs the program from its main procedure in a
// scratch directory (the current one while a test runs) with the headless display and scripted keys, and reads
// the files it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apps/benchdemo/benchdemo.hpp"
#include "apps/benchdemo/benchdemo_phases.hpp"
#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/index/index_check.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/input/prompt_list.hpp"
#include "runtime/platform/clock.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/testing/key_wait_steps.hpp"
#include "runtime/platform/testing/scratch_dir.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/platform/video_display.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/stuff_buffer.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam::benchdemo::testing {

namespace fs = std::filesystem;

// Record n of the demo's tables: the alphabet rotated left by (n - 1) % 26.
inline std::string rotated(int n) {
    std::string a = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::rotate(a.begin(), a.begin() + (n - 1) % 26, a.end());
    return a;
}

inline std::vector<std::uint8_t> file_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::uint32_t dbf_record_count(const std::vector<std::uint8_t>& f) {
    return f.size() < 8 ? 0 : f[4] | f[5] << 8 | f[6] << 16 | std::uint32_t(f[7]) << 24;
}

// The texts of the records of a table file (field ftext, C 26).
inline std::vector<std::string> dbf_texts(const std::vector<std::uint8_t>& f) {
    std::vector<std::string> out;
    std::uint16_t header = f[8] | f[9] << 8, reclen = f[10] | f[11] << 8;
    for (std::uint32_t i = 0; i < dbf_record_count(f); ++i)
        out.emplace_back(reinterpret_cast<const char*>(&f[header + i * reclen + 1]), 26);
    return out;
}

// The entries an index on `keys` must hold, in key order.
inline std::vector<IndexEntryImage> model_entries(const std::vector<std::string>& keys, bool with_zero) {
    std::vector<IndexEntryImage> m;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        IndexEntryImage e{static_cast<std::uint32_t>(i + 1), {keys[i].begin(), keys[i].end()}};
        if (with_zero) e.key.push_back(0);
        m.push_back(e);
    }
    std::sort(m.begin(), m.end(), [](const IndexEntryImage& a, const IndexEntryImage& b) {
        return a.key != b.key ? a.key < b.key : a.recno < b.recno;
    });
    return m;
}

// A clock that reads `first` once and `later` from then on.
class TwoReadingClock : public Clock {
public:
    TwoReadingClock(LocalTime first, LocalTime later) : first_(first), later_(later), previous_(install_clock(this)) {}
    ~TwoReadingClock() override { install_clock(previous_); }
    LocalTime now() override { return readings_++ == 0 ? first_ : later_; }

private:
    LocalTime first_, later_;
    Clock* previous_;
    int readings_ = 0;
};

class BenchdemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = RuntimeSettings{};
        reset_close_registry();
        close_at_exit_init();
        index_init();
        keyboard_stuffing_init();
        stuff_clear();
        bios_keyboard_flags = 0;
        console_init();
        set_cursor_position(0, 0);
    }
    void TearDown() override {
        headless_on_exhausted(nullptr);
        keyboard_reset();
        end_.run([] { close_databases(); });
        reset_close_registry();
        prompt_release();
        stuff_clear();
    }

    // Runs the program.  At the n-th key wait waits[n] runs (it may look at
    // the screen and push keys); after the last one the script asks the
    // program to quit.  Answers whether the program ended (it always should).
    bool run(std::vector<std::function<void()>> waits) {
        std::size_t next = 0;
        waits_seen_ = 0;
        keyboard_reset();  // a quit left from the previous run
        headless_on_exhausted([&] {
            ++waits_seen_;
            if (next < waits.size()) waits[next++]();
            else keyboard_request_quit();
        });
        bool ended = end_.run([] { benchdemo_main(""); });
        headless_on_exhausted(nullptr);
        return ended;
    }
    static std::function<void()> keys(std::initializer_list<std::uint16_t> k) {
        std::vector<std::uint16_t> v(k);
        return [v] {
            for (auto c : v) headless_push_key(c);
        };
    }
    static std::string row(int r) { return screen_row_text(r); }

    ScratchDir dir_{"zam-benchdemo"};  // the current directory while the test runs
    HeadlessScope scope_;
    ProcessEndCapture end_;
    int waits_seen_ = 0;
};

}  // namespace zam::benchdemo::testing
