#pragma once
// Shared set-up of the address book's end-to-end tests: an empty scratch
// directory as the current directory, the headless screen with scripted
// keys, the process end captured, the runtime's modules initialised as the
// program's start-up would, and settings and program variables back at
// their start values for every run.
//
//   class T : public AdrTest {};
//   TEST_F(T, X) {
//       text("Anna"); keys({key::enter});   // typed before the first wait
//       step([&] { ...look at the screen, push more keys... });
//       EXPECT_EQ(run(), 0);                 // exit code of the run
//   }
// When the key script runs dry at a key wait the next step runs; after the
// last step the wait ends the program as by QUIT (a test that expects the
// program to quit itself pushes Esc keys instead).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "apps/adressbuch/adr_data.hpp"
#include "apps/adressbuch/adr_procedures.hpp"
#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/index/index_check.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/input/get_field.hpp"
#include "runtime/input/prompt_list.hpp"
#include "runtime/input/read_gets.hpp"
#include "runtime/memoedit/memo_editor.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/printer_sink.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/printer.hpp"
#include "runtime/screen/saved_region.hpp"
#include "runtime/screen/stuff_buffer.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::adr::testing {

class AdrScratchDir {
public:
    AdrScratchDir() {
        char tmpl[] = "/tmp/zam-adr-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) std::abort();
        path_ = tmpl;
        previous_ = std::filesystem::current_path().string();
        std::filesystem::current_path(path_);
    }
    ~AdrScratchDir() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_, previous_;
};

inline std::string file_text(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline bool file_there(const std::string& name) { return std::filesystem::exists(name); }

// Raw code page 437 characters of a screen stretch.
inline std::string cells(std::uint16_t row, std::uint16_t col, std::uint16_t n) {
    std::string s;
    for (std::uint16_t i = 0; i < n; ++i) s += static_cast<char>(cell_char(row, static_cast<std::uint16_t>(col + i)));
    return s;
}
// A screen row as UTF-8 (trailing blanks dropped).
inline std::string row_text(int row) { return screen_row_text(row); }

class AdrTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings;
        for (const char* v : {"ZAM_LPT1", "ZAM_LPT2", "ZAM_LPT3", "ZAM_LPT4"}) unsetenv(v);
        fresh_state();
        headless_on_exhausted([this] { next_step(); });
    }
    void TearDown() override {
        headless_on_exhausted(nullptr);
        end_.run([] { close_databases(); });
        fresh_state();
        printer_sinks_reset();
        settings = saved_;
    }

    // Puts runtime and program state back as a new program start finds it.
    void fresh_state() {
        settings = RuntimeSettings{};
        reset_close_registry();
        close_at_exit_init();
        keyboard_stuffing_init();
        stuff_clear();
        keyboard_reset();
        clear_gets();
        prompt_release();
        set_read_procedure(nullptr);
        set_idle_routine(nullptr);
        bios_keyboard_flags = 0;
        reset_index_hooks();
        index_init();
        install_memo_hooks();
        memoedit_init();
        while (screen_stack_depth() > 0) pop_screen();
        printer_sinks_reset();
        end_.run([] { printer_init(); });
        reset_program_variables();
        video_reset(0x07);
        set_cursor_position(0, 0);
    }

    void keys(std::initializer_list<std::uint16_t> k) { headless_push_keys(k); }
    // Types a text given as UTF-8 (converted to code page 437 key codes).
    void text(const char* utf8) {
        std::string cp;
        ASSERT_TRUE(utf8_to_cp437(utf8, cp));
        for (unsigned char c : cp) headless_push_key(c);
    }
    void step(std::function<void()> s) { steps_.push_back(std::move(s)); }

    // One run of the program with `tail`; answers the exit code (-1 when it
    // returned without ending, which a test of the program's own end
    // reports as 0 through program_exit anyway).
    int run(const char* tail = "") {
        next_ = 0;
        bool ended = end_.run([&] {
            adressbuch_main(tail);
            program_exit(0);
        });
        steps_.clear();
        return ended ? end_.exit_code() : -1;
    }
    // A second run in the same process, as a restart of the program.
    int restart(const char* tail = "") {
        fresh_state();
        headless_on_exhausted([this] { next_step(); });
        return run(tail);
    }
    std::uint16_t error() const { return end_.error(); }

    // Types one address into the record screen's GETs and answers J.
    void enter_address(const char* first, const char* last, const char* birthday, const char* street,
                       const char* town, const char* country, const char* postcode, const char* home,
                       const char* work) {
        // A GET filled to its last position moves on by itself.
        const char* texts[] = {first, last, birthday, street, town, country, postcode, home, work};
        const std::size_t widths[] = {25, 25, 6, 50, 35, 2, 10, 13, 13};
        for (int i = 0; i < 9; ++i) {
            text(texts[i]);
            std::string cp;
            utf8_to_cp437(texts[i], cp);
            if (cp.size() < widths[i]) keys({key::enter});
        }
    }

    // Every index file passes the checker and holds `entries` keys.
    void expect_indexes_sound(std::uint32_t entries) {
        for (const char* name : {"NAME.ZIX", "ORT.ZIX", "LAND.ZIX", "PLZ.ZIX"}) {
            IndexCheckResult r = check_index_file(name, 4);
            EXPECT_TRUE(r.ok) << name << ": " << (r.problems.empty() ? "" : r.problems.front());
            EXPECT_EQ(r.entries, entries + 1) << name;  // + end marker
        }
    }

    HeadlessScope screen_;
    ProcessEndCapture end_;
    AdrScratchDir dir_;

private:
    void next_step() {
        if (next_ < steps_.size()) {
            auto s = steps_[next_++];
            s();
        } else {
            keyboard_request_quit();
        }
    }
    RuntimeSettings saved_;
    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
};

}  // namespace zam::adr::testing
