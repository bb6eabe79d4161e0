#pragma once
// Test support for the memo, CREATE and PACK tests: the address book's
// table definition, runtime errors observed without ending the process,
// and a guard that closes what a test left open.
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/table/field_binding.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/table_def.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/table/table_hooks.hpp"
#include "runtime/table/table_settings.hpp"
#include "runtime/table/table_testsupport.hpp"

namespace zam::testing {

// The address book's ten fields (widths 25 25 50 35 2 10 13 13 8 10).
struct AddressTable {
    CharField<25> fname{"fname"};
    CharField<25> lname{"lname"};
    CharField<50> addres{"addres"};
    CharField<35> city{"city"};
    CharField<2> state{"state"};
    CharField<10> zip{"zip"};
    CharField<13> hphone{"hphone"};
    CharField<13> wphone{"wphone"};
    DateField bdate{"bdate"};
    MemoField comment{"comment"};
    TableDef def{"ADR.DBF", {&fname, &lname, &addres, &city, &state, &zip, &hphone, &wphone,
                             &bdate, &comment}};
    ~AddressTable() {
        if (def.work_area != nullptr) close_table(def);
    }
};

// Runs `f`; the runtime error it raised, 0 when it ran to its end.
template <class F>
int runtime_error_in(F&& f) {
    ProcessEndCapture end;
    if (!end.run(static_cast<F&&>(f))) return 0;
    return end.error();
}

// Settings and hooks as a fresh program has them, restored afterwards.
// Program end after a runtime error closes nothing here (exit_close_hook
// does nothing), so a test can look at the table the error left open.
class MemoTestSettings {
public:
    MemoTestSettings()
        : saved_(static_cast<TableSettings&>(settings)),
          saved_open_(memo_open_hook),
          saved_close_(memo_close_hook),
          saved_exit_close_(exit_close_hook) {
        static_cast<TableSettings&>(settings) = TableSettings{};
        exit_close_hook = hook_does_nothing;
        install_memo_hooks();
        reset_index_hooks();
    }
    ~MemoTestSettings() {
        static_cast<TableSettings&>(settings) = saved_;
        memo_open_hook = saved_open_;
        memo_close_hook = saved_close_;
        exit_close_hook = saved_exit_close_;
        reset_index_hooks();
    }

private:
    TableSettings saved_;
    MemoFileFn saved_open_;
    MemoFileFn saved_close_;
    CoreHook saved_exit_close_;
};

// The bytes of block n of a memo file image.
inline std::string memo_block(const std::string& file, std::uint32_t n, std::size_t count = 512) {
    return file.substr(std::size_t{n} * 512, count);
}

}  // namespace zam::testing
