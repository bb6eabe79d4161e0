#pragma once
// Shared set-up of the memo editor's tests: a scratch directory that is the
// current directory (ScratchDir), the table NOTES.DBF (name C 10, note M) with its memo
// file and one blank record, a headless screen with scripted keys, the
// process end captured, settings restored afterwards.
//
// Steps: when the key script runs dry while the editor waits, the next step
// runs (it may look at the screen and push keys); after the last step the
// wait ends the program, which `edit_window`/`edit_field` report as a failure.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/memoedit/memo_editor.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/testing/key_wait_steps.hpp"
#include "runtime/platform/testing/scratch_dir.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/stuff_buffer.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/memo_buffer.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_def.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::testing {

// The bytes of a file in the current directory, its name matched without
// regard to case (as DOS names are).
inline std::string file_bytes(const std::string& name) {
    std::string path = name;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::string n = entry.path().filename().string();
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            path = n;
    }
    return read_host_file(path);
}
inline void put_file(const std::string& name, const std::string& bytes) { write_host_file(name, bytes); }

class MemoEditTest : public ::testing::Test {
protected:
    CharField<10> name{"name"};
    MemoField note{"note"};
    TableDef notes{"NOTES.DBF", {&name, &note}};

    void SetUp() override {
        saved_ = settings;
        settings = RuntimeSettings{};
        reset_close_registry();
        close_at_exit_init();
        reset_index_hooks();
        install_memo_hooks();
        keyboard_stuffing_init();
        stuff_clear();
        set_idle_routine(nullptr);
        bios_keyboard_flags = 0;
        steps_.install();
        set_cursor_position(0, 0);
        ASSERT_FALSE(end_.run([&] {
            create_table(notes, "NOTES");
            use_table(notes);
            append_blank(notes);
            fetch_fields({&note});
        })) << "error " << end_.error();
    }
    void TearDown() override {
        EXPECT_EQ(steps_.ran(), steps_.size()) << "not every step ran: the editor left early";
        headless_on_exhausted(nullptr);
        end_.run([] { close_databases(); });
        reset_close_registry();
        reset_index_hooks();
        stuff_clear();
        set_idle_routine(nullptr);
        bios_keyboard_flags = 0;
        settings = saved_;
    }

    void keys(std::initializer_list<uint16_t> k) { headless_push_keys(k); }
    void type(const std::string& s) {
        for (unsigned char c : s) headless_push_key(c);
    }
    void step(std::function<void()> s) { steps_.add(std::move(s)); }

    // The current record's memo replaced by `lines`, saved as the editor
    // saves (lines ended by 0Dh, none after the last).
    void set_memo(const std::vector<std::string>& lines) {
        ASSERT_FALSE(end_.run([&] {
            fetch_fields({&note});
            memo_allocate(note, 1);
            MemoBuffer& b = *note.value.buffer;
            memo_load(b, note.value.block, 1);
            std::string text;
            for (const std::string& l : lines) text += l + std::string(1, '\0');
            std::memcpy(b.text, text.data(), text.size());
            b.length = static_cast<std::uint32_t>(text.size() - 1);
            b.line_form = 1;
            b.modified = 1;
            memo_save(note);
            memo_free(note);
        })) << "error " << end_.error();
    }

    // The table again after a runtime error closed it, on record 1.
    void reopen() {
        ASSERT_FALSE(end_.run([&] {
            if (notes.work_area == nullptr) use_table(notes);
            go_record(notes, 1);
            fetch_fields({&note});
        })) << "error " << end_.error();
    }

    // The runtime error of the run (0: it returned normally); a program end
    // without an error (the key script ran dry) is a failure.
    template <class F>
    int run(F&& f) {
        bool ended = end_.run(std::forward<F>(f));
        if (ended && end_.error() == 0) ADD_FAILURE() << "the program ended at a key wait";
        return ended ? end_.error() : 0;
    }
    int edit_window(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right, uint16_t view = 0) {
        return run([&] { memo_edit_window(note, top, left, bottom, right, view); });
    }
    int edit_field() {
        return run([&] { memo_edit_field(note); });
    }

    // The record's memo as stored: the block number in the record and the
    // memo's bytes up to (without) its 1Ah.
    std::uint32_t record_block() {
        end_.run([&] {
            go_record(notes, 1);
            fetch_fields({&note});
        });
        return note.value.block;
    }
    std::string stored_memo() {
        std::uint32_t block = record_block();
        std::string file = file_bytes("NOTES.DBT");
        if (block == 0 || file.size() < block * 512u) return "<none>";
        std::string m = file.substr(block * 512u);
        return m.substr(0, m.find('\x1A'));
    }

    // Raw code page 437 characters of a screen stretch.
    static std::string cells(int row, int col, int n) { return screen_cells(row, col, n); }
    // A row's characters from `col`, trailing blanks dropped.
    static std::string row_from(int row, int col, int n = 80) {
        std::string s = cells(row, col, n);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    static std::pair<int, int> cursor() {
        BiosCursor c = bios_cursor_position();
        return {c.row, c.col};
    }

    HeadlessScope screen_;
    ProcessEndCapture end_;

private:
    ScratchDir dir_{"zam-memoedit"};
    RuntimeSettings saved_;
    KeyWaitSteps steps_;
};

}  // namespace zam::testing
