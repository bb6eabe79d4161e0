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
#include "runtime/platform/testing/key_wait_steps.hpp"
#include "runtime/platform/testing/scratch_dir.hpp"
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

inline bool file_there(const std::string& name) { return std::filesystem::exists(name); }

// A screen row as UTF-8 (trailing blanks dropped).
inline std::string row_text(int row) { return screen_row_text(row); }

class AdrTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings;
        for (const char* v : {"ZAM_LPT1", "ZAM_LPT2", "ZAM_LPT3", "ZAM_LPT4"}) unsetenv(v);
        fresh_state();
        steps_.install();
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
    void step(std::function<void()> s) { steps_.add(std::move(s)); }

    // One run of the program with `tail`; answers the exit code (-1 when it
    // returned without ending, which a test of the program's own end
    // reports as 0 through program_exit anyway).
    int run(const char* tail = "") {
        steps_.rewind();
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
        steps_.install();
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
    ScratchDir dir_{"zam-adr"};

private:
    RuntimeSettings saved_;
    KeyWaitSteps steps_;
};

}  // namespace zam::adr::testing
