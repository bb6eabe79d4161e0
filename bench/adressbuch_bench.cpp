// The address book under scripted keys on a big table: the time from a key
// to the program's next key wait, for one Nächster step, one Zurück step, a
// search by name, a change of the sort order and saving a changed record
// (its four keys changed), in the directory of a table made by tools/adrgen.
//
//   adrgen 1000000            (once, in an empty directory)
//   adressbuch_bench [dir]    (default: the current directory)
//
// Prints "<step> n=<count> median_ms=.. p90_ms=.. max_ms=..".  The saves
// change one record's last name, town, country and postcode back and forth.
//
// The program's procedures are compiled in from its source (benchmarks link
// the runtime only); its main procedure runs as the program's own.
#include "apps/adressbuch/adr_data.cpp"
#include "apps/adressbuch/adr_main.cpp"
#include "apps/adressbuch/memo_dialog.cpp"
#include "apps/adressbuch/order_dialog.cpp"
#include "apps/adressbuch/pick_list.cpp"
#include "apps/adressbuch/print_dialog.cpp"
#include "apps/adressbuch/record_screen.cpp"
#include "apps/adressbuch/search_dialog.cpp"
#include "apps/adressbuch/utilities_dialog.cpp"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/arena.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/memoedit/memo_editor.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/values/cp437.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/table/memo_file.hpp"

namespace {

using namespace zam;
using Clock = std::chrono::steady_clock;

struct Plan {
    const char* step;   // name of the measured key, nullptr: not measured
    std::vector<std::uint16_t> before;  // keys typed first, not measured
    std::uint16_t key;  // the measured key
};

std::vector<Plan> plans;
std::size_t next_plan = 0;
const char* pending = nullptr;
Clock::time_point started;
std::map<std::string, std::vector<double>> samples;
Clock::time_point program_start;
double startup_ms = -1;

void report() {
    std::printf("start ms=%.1f\n", startup_ms);
    static const char* const order[] = {"naechster", "zurueck", "search", "order", "save", "naechster-after-save"};
    for (const char* name : order) {
        std::vector<double>& v = samples[name];
        if (v.empty()) continue;
        std::sort(v.begin(), v.end());
        std::printf("%s n=%zu median_ms=%.3f p90_ms=%.3f max_ms=%.3f\n", name, v.size(), v[v.size() / 2],
                    v[v.size() * 9 / 10], v.back());
    }
    std::fflush(stdout);
}

// Runs at every key wait when no key is pending.
void at_key_wait() {
    const auto now = Clock::now();
    if (startup_ms < 0) startup_ms = std::chrono::duration<double, std::milli>(now - program_start).count();
    if (pending != nullptr) {
        samples[pending].push_back(std::chrono::duration<double, std::milli>(now - started).count());
        // ADRBENCH_TRACE=1: what each measured key led to (last name shown,
        // order, message row), to see that the steps do what they say.
        static const bool trace = std::getenv("ADRBENCH_TRACE") != nullptr;
        if (trace)
        {
            std::string name;
            for (std::uint16_t c = 17; c < 42; ++c) name += static_cast<char>(cell_char(9, c));
            std::printf("%-22s recno=%u order=%u name=[%s] row22=[%s]\n", pending, recno_of(&adr::book),
                        work_area_of(adr::book).order, cp437_to_utf8(name).c_str(), screen_row_text(22).c_str());
        }
    }
    pending = nullptr;
    if (next_plan >= plans.size()) {
        report();
        headless_push_key(key::esc);  // Ende
        return;
    }
    const Plan& p = plans[next_plan++];
    if (!p.before.empty()) {
        // The keys before the measured one, then a wait of their own.
        for (std::uint16_t k : p.before) headless_push_key(k);
        Plan rest{p.step, {}, p.key};
        plans.insert(plans.begin() + static_cast<std::ptrdiff_t>(next_plan), rest);
        return;
    }
    pending = p.step;
    started = Clock::now();
    headless_push_key(p.key);
}

std::vector<std::uint16_t> text_keys(const std::string& s) {
    std::vector<std::uint16_t> k;
    for (unsigned char c : s) k.push_back(c);
    return k;
}

void make_plans() {
    for (int i = 0; i < 200; ++i) plans.push_back({"naechster", {}, 'N'});
    for (int i = 0; i < 200; ++i) plans.push_back({"zurueck", {}, 'Z'});
    static const char* const names[] = {"KRAUS", "BAUERO", "MUELLER", "SCHMIDT", "WAGNE", "ZIMMERMANN",
                                        "HAHNS", "VOGELB", "GRAFE", "POHLI"};
    for (int i = 0; i < 100; ++i) {
        std::vector<std::uint16_t> before = {'S'};
        for (std::uint16_t k : text_keys(names[i % 10])) before.push_back(k);
        plans.push_back({"search", before, key::enter});
    }
    for (int i = 0; i < 40; ++i) {
        std::vector<std::uint16_t> before = {'F'};
        for (int d = 0; d < (i + 1) % 4; ++d) before.push_back(key::down);
        plans.push_back({"order", before, key::enter});
    }
    for (int i = 0; i < 50; ++i) {
        const std::uint16_t c = static_cast<std::uint16_t>(i % 2 ? 'Q' : 'R');
        const std::uint16_t digit = static_cast<std::uint16_t>(i % 2 ? '1' : '2');
        // Ändern: first name, last name changed, birthday, street, town
        // changed, country changed, postcode changed, both phones.
        std::vector<std::uint16_t> before = {0x8E, key::enter, c, key::enter, key::enter, key::enter, c,
                                             key::enter, c, key::enter, digit, key::enter, key::enter, key::enter};
        plans.push_back({"save", before, 'J'});
        plans.push_back({"naechster-after-save", {}, 'N'});
        plans.push_back({nullptr, {}, 'Z'});
    }
}

void bench_main(const char* tail) { adr::adressbuch_main(tail); }

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) std::filesystem::current_path(argv[1]);
    if (!std::filesystem::exists("ADR.DBF") || !std::filesystem::exists("NAME.ZIX")) {
        std::fprintf(stderr, "adressbuch_bench: no ADR.DBF with its indexes here; make one with: adrgen 1000000\n");
        return 2;
    }
    make_plans();
    HeadlessScope screen(true);
    headless_on_exhausted(at_key_wait);
    program_start = Clock::now();
    InitRecord table[] = {close_at_exit_init_record, index_init_record, {init_signature, 6, printer_init},
                          memo_init_record,          memoedit_init_record, work_buffer_init_record,
                          {init_signature, 4, keyboard_stuffing_init}, memory_arena_init_record,
                          {init_signature, 5, console_init},           core_version_init_record};
    char name[] = "adressbuch";
    char* args[] = {name, nullptr};
    program_entry(1, args, table, bench_main, console_init);
}
