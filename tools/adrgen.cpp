// adrgen: writes a big address table for the address book's benchmark -
// ADR.DBF, ADR.DBT and the four indexes in the current directory - with
// the fixed address workload's data (apps/adressbuch/address_workload.hpp).
//
//   adrgen [N]        N addresses, default 1,000,000
//
// An existing ADR.DBF is never overwritten.  Prints "<phase> ms=<n>" per
// phase, checks records 1, 2 and 10 against the workload's check values and
// exits non-zero when one differs.
//
// The address book's own definitions (table, index descriptors, key
// routines) are compiled in from its source, so the files are exactly the
// program's.
#include "apps/adressbuch/adr_data.cpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/adressbuch/address_workload.hpp"
#include "runtime/core/arena.hpp"
#include "runtime/core/close_registry.hpp"
#include "runtime/core/gate.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/screen/console_file_exists.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_buffer.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_open.hpp"

namespace {

using namespace zam;
using namespace zam::adr;
using Clock = std::chrono::steady_clock;

void replace_text(FieldBinding& f, const std::string& text) {
    fetch_fields({&f});
    before_change(book);
    char* value = static_cast<char*>(f.value_buffer);
    std::strncpy(value, text.c_str(), f.width);
    value[f.width] = '\0';
    store_field(f);
}

void replace_memo(const std::string& text) {
    fetch_fields({&comment});
    memo_allocate(comment, 1);
    MemoBuffer& m = *comment.value.buffer;
    std::memcpy(m.text, text.data(), text.size());
    m.text[text.size()] = 0x1A;
    m.length = static_cast<std::uint32_t>(text.size() + 1);
    m.line_form = 0;
    m.modified = 1;
    memo_save(comment);
    memo_free(comment);
}

long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

bool check(std::uint32_t n, const char* first, const char* last, const char* street, const char* town,
           const char* st, const char* postcode, const char* home, const char* work, DateValue born,
           const char* memo) {
    go_record(book, n);
    fetch_fields({&fname, &lname, &addres, &city, &state, &zip, &hphone, &wphone, &bdate, &comment});
    auto same = [](const char* value, const char* want) {
        std::string v(value);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        return v == want;
    };
    bool ok = same(fname.value, first) && same(lname.value, last) && same(addres.value, street) &&
              same(city.value, town) && same(state.value, st) && same(zip.value, postcode) &&
              same(hphone.value, home) && same(wphone.value, work) && bdate.value == born;
    if (memo == nullptr) {
        ok = ok && comment.value.block == 0;
    } else {
        memo_allocate(comment, 1);
        memo_load(*comment.value.buffer, comment.value.block, 0);
        MemoBuffer& m = *comment.value.buffer;
        ok = ok && std::string(reinterpret_cast<char*>(m.text), m.length - 1) == memo;
        memo_free(comment);
    }
    if (!ok) std::fprintf(stderr, "adrgen: record %u differs from the check values\n", n);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const long n_arg = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    if (n_arg < 10) {
        std::fprintf(stderr, "usage: adrgen [N]   (N >= 10 addresses, default 1000000)\n");
        return 2;
    }
    const auto n = static_cast<std::uint32_t>(n_arg);
    memory_arena_init();
    work_buffer_init();
    close_at_exit_init();
    index_init();
    install_memo_hooks();
    if (file_exists(table_file_name)) {
        std::fprintf(stderr, "adrgen: ADR.DBF exists here; it is left alone\n");
        return 2;
    }
    settings.exclusive_on = 1;
    settings.exact_on = 0;
    settings.deleted_on = 0;

    auto t = Clock::now();
    set_table_name(book, table_file_name);
    create_table(book, table_file_name);
    char memo_name[kCharBufferSize];
    memo_file_name(table_file_name, memo_name, sizeof memo_name);
    gate_call().rename(memo_name, "ADR.DBT");  // as the address book names it
    use_table(book);
    workload::Generator g;
    for (std::uint32_t i = 1; i <= n; ++i) {
        const workload::Record r = workload::make_record(g, i);
        append_blank(book);
        replace_text(fname, r.fname);
        replace_text(lname, r.lname);
        replace_text(addres, r.addres);
        replace_text(city, r.city);
        replace_text(state, r.state);
        replace_text(zip, r.zip);
        replace_text(hphone, r.hphone);
        replace_text(wphone, r.wphone);
        fetch_fields({&bdate});
        before_change(book);
        bdate.value = r.bdate;
        store_field(bdate);
        if (!r.memo.empty()) replace_memo(r.memo);
    }
    std::printf("fill ms=%lld\n", ms_since(t));

    static const char* const phases[] = {"index-name", "index-city", "index-state", "index-zip"};
    for (int order = 1; order <= index_count; ++order) {
        t = Clock::now();
        IndexDescriptor& index = index_by_order(order);
        set_index_name(index_upper_name(order), index);
        index_on(0, index, book);
        std::printf("%s ms=%lld\n", phases[order - 1], ms_since(t));
    }

    bool ok = check(1, "Karin", "Krausitz", "Eichenplatz 21", "Bad Berlheim", "HE", "35361", "08814-2319868",
                    "01142-5731802", DateValue{29, 9, 1966}, nullptr) &&
              check(2, "Gerhard", "Bauerow", "Poststrasse 124", "Kieldorf", "SH", "49175", "01143-3611126",
                    "04347-4273007", DateValue{4, 7, 1975}, nullptr) &&
              check(10, "Leonie", "Fischstein", "Waldallee 160", "Wiesbheim", "TH", "62660", "02673-4434445",
                    "07989-8422958", DateValue{7, 6, 1941},
                    "Notiz 10: Interessiert an Neuigkeiten. Kontakt ueber die Firma.");
    close_databases();
    std::printf("records=%u %s\n", n, ok ? "ok" : "WRONG");
    return ok ? 0 : 1;
}
