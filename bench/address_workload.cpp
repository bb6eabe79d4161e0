// The address workload, end to end on the runtime: the address book's table
// (ten fields, a memo on every 10th record) filled with N generated records,
// its four indexes built and opened, 100,000 SEEKs of name prefixes, a walk in
// name order, 10,000 name changes, DELETE of every 7th record, PACK with the
// four indexes rebuilt, CLOSE DATABASES.  The data, the check values and the
// order of the phases are fixed, so the figures compare with other xBase
// systems running the same work.
//
//   address_workload [N [DIR]]     N default 1,000,000; DIR default /tmp
//
// Everything happens in a scratch directory made inside DIR and removed at
// the end (also when a runtime error ends the program: the process end is
// routed through our own handler, because the runtime ends the process
// without running atexit).
//
// Output: one line per phase, "<phase> ms=<milliseconds>", then "total
// ms=..." (the nine workload phases only) and the process's peak resident
// memory.  Beside the workload, in the same run:
//   limit-sort-name-keys  std::sort of the same 51-byte name keys (before the
//                         workload, so its memory is given back first)
//   fill-engine           fill without the generator's share (the generator
//                         timed alone over the same N records)
//   index-name-<strategy> the name index built once with each build strategy
//                         forced (into a separate file)
//   on a copy of the filled table (taken after fill, untimed), after close:
//   skip-pass             SKIP through natural order, fetching every field
//   go-random             100,000 GOs to random records, fetching every field
//   shared-lock-replace   shared: 10,000 random records locked, one field
//                         replaced, unlocked
//   limit-write/-read     the table's and memo file's bytes written and read
//                         with plain write()/read() of 64 KiB
//   limit-walk-read       right after the walk: its records read in its order
//                         from the table file, one plain pread() each
// The arena is 80 MiB unless ZAM_MEMORY says otherwise (the first line shows it).
// ADDRESS_WORKLOAD_MARKS=1 adds each phase's CLOCK_MONOTONIC span on stderr (for perf).
// Exits 1 when a check fails (check values, SEEK not found, walk count,
// record count after PACK, damaged index files), 2 when the scratch directory
// cannot be made.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/adressbuch/address_workload.hpp"
#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_check.hpp"
#include "runtime/index/index_descriptor.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_seek.hpp"
#include "runtime/platform/process_end.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_buffer.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/pack_table.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_lock.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/values/string_functions.hpp"

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The workload's generator and word lists, shared with the address book's
// generator tool, so every program makes exactly the same data.
using namespace zam::adr::workload;
using Rand = Generator;

// ---- the data ----

// One generated address, as plain texts.
struct Address {
    char fname[26], lname[26], addres[51], city[36], state[3], zip[11], hphone[14], wphone[14];
    zam::DateValue bdate;
    bool has_memo;
    char memo[128];
};

// Days since 1 March of year 0 (proleptic Gregorian) and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
zam::DateValue civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    return {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(m), static_cast<std::uint16_t>(y)};
}
const std::int64_t kDay1930 = days_from_civil(1930, 1, 1);

// Small text builders: the generator runs a million times inside the timed
// fill, so it stays clear of printf.
struct Text {
    char* p;
    char* end;  // last usable byte (room for the NUL)
    Text(char* buffer, std::size_t size) : p(buffer), end(buffer + size - 1) { *p = 0; }
    Text& add(const char* s) {
        while (*s != 0 && p < end) *p++ = *s++;
        *p = 0;
        return *this;
    }
    // `digits` 0: as many as needed; otherwise exactly that many, leading zeros.
    Text& num(std::uint32_t v, int digits = 0) {
        char d[12];
        int k = 0;
        do {
            d[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0 || k < digits);
        while (k > 0 && p < end) *p++ = d[--k];
        *p = 0;
        return *this;
    }
};

// Record n (1-based); the draws in the fixed order (each in its own
// statement: function arguments are not sequenced).
void generate(Rand& r, std::uint32_t n, Address& a) {
    Text(a.fname, sizeof a.fname).add(r.pick(kFirst));
    {
        Text t(a.lname, sizeof a.lname);
        t.add(r.pick(kLast1));
        t.add(r.pick(kLast2));
        if (r.rand(20) == 0) {
            t.add("-");
            t.add(r.pick(kLast1));
            t.add(r.pick(kLast2));
        }
    }
    {
        Text t(a.addres, sizeof a.addres);
        t.add(r.pick(kStreet1));
        t.add(r.pick(kStreet2));
        t.add(" ");
        t.num(r.rand(200) + 1);
    }
    {
        Text t(a.city, sizeof a.city);
        if (r.rand(10) == 0) t.add("Bad ");
        t.add(r.pick(kCity1));
        t.add(r.pick(kCity2));
    }
    Text(a.state, sizeof a.state).add(r.pick(kState));
    Text(a.zip, sizeof a.zip).num(r.rand(99000) + 1000, 5);
    for (char* phone : {a.hphone, a.wphone}) {
        Text t(phone, sizeof a.hphone);
        t.add("0");
        t.num(r.rand(9000) + 1000, 4);
        t.add("-");
        t.num(r.rand(9000000) + 1000000, 7);
    }
    a.bdate = civil_from_days(kDay1930 + r.rand(27000));
    a.has_memo = n % 10 == 0;
    if (a.has_memo) {
        Text t(a.memo, sizeof a.memo);
        t.add("Notiz ");
        t.num(n);
        t.add(": ");
        t.add(r.pick(kSent));
        t.add(" ");
        t.add(r.pick(kSent));
    }
}

// The name key UPPER(lname + fname) of generated texts: both padded to 25,
// then the terminating zero (51 bytes).
void name_key_of(const Address& a, std::uint8_t* k) {
    std::memset(k, ' ', 50);
    std::memcpy(k, a.lname, std::strlen(a.lname));
    std::memcpy(k + 25, a.fname, std::strlen(a.fname));
    for (int i = 0; i < 50; ++i) k[i] = zam::upper_char(k[i]);
    k[50] = 0;
}

// ---- the address book's declarations ----

struct AddressTable {
    zam::CharField<25> fname{"fname"};
    zam::CharField<25> lname{"lname"};
    zam::CharField<50> addres{"addres"};
    zam::CharField<35> city{"city"};
    zam::CharField<2> state{"state"};
    zam::CharField<10> zip{"zip"};
    zam::CharField<13> hphone{"hphone"};
    zam::CharField<13> wphone{"wphone"};
    zam::DateField bdate{"bdate"};
    zam::MemoField comment{"comment"};
    zam::TableDef def;
    explicit AddressTable(const char* name)
        : def{name, {&fname, &lname, &addres, &city, &state, &zip, &hphone, &wphone, &bdate, &comment}} {}
    void fetch_all() {
        zam::fetch_fields({&fname, &lname, &addres, &city, &state, &zip, &hphone, &wphone, &bdate, &comment});
    }
};

AddressTable book{"book.dbf"};

// The four index keys, as the address book computes them: fetch, UPPER,
// pad_right to key_length (which leaves the full-width text as it is).
char name_buf[256], city_buf[256], state_buf[256], zip_buf[256];
void name_key(std::uint8_t* key) {
    zam::fetch_fields({&book.lname, &book.fname});
    char both[256];
    zam::concat(both, book.lname.value, book.fname.value);
    zam::upper(reinterpret_cast<char*>(key), both);
    zam::pad_right(reinterpret_cast<char*>(key), 51);
}
void city_key(std::uint8_t* key) {
    zam::fetch_fields({&book.city});
    zam::upper(reinterpret_cast<char*>(key), book.city.value);
    zam::pad_right(reinterpret_cast<char*>(key), 36);
}
void state_key(std::uint8_t* key) {
    zam::fetch_fields({&book.state});
    zam::upper(reinterpret_cast<char*>(key), book.state.value);
    zam::pad_right(reinterpret_cast<char*>(key), 3);
}
void zip_key(std::uint8_t* key) {
    zam::fetch_fields({&book.zip});
    zam::upper(reinterpret_cast<char*>(key), book.zip.value);
    zam::pad_right(reinterpret_cast<char*>(key), 11);
}
zam::IndexDescriptor make_index(const char* file, std::uint16_t length, char* buffer, zam::ComputeKeyFn fn) {
    zam::IndexDescriptor d;
    d.key_type = zam::kKeyCharacter;
    d.key_length = length;
    d.single_field = 0;
    d.key_buffer = reinterpret_cast<std::uint8_t*>(buffer);
    d.compute_key = fn;
    d.entry_compare = zam::character_entry_compare;
    d.next_key = zam::compiled_next_key;
    std::snprintf(d.file_name, sizeof d.file_name, "%s", file);
    return d;
}
zam::IndexDescriptor name_index = make_index("name.zix", 51, name_buf, name_key);
zam::IndexDescriptor city_index = make_index("ort.zix", 36, city_buf, city_key);
zam::IndexDescriptor state_index = make_index("land.zix", 3, state_buf, state_key);
zam::IndexDescriptor zip_index = make_index("plz.zix", 11, zip_buf, zip_key);

// A translated REPLACE of one field: fetch, lock check, before-change
// notice, assignment, store.
template <class F, class Assign>
void replace(F& field, Assign assign) {
    zam::fetch_fields({&field});
    zam::check_field_lock(field);
    zam::before_change(*field.table);
    assign(field.value);
    zam::store_field(field);
}
void replace_text(zam::FieldBinding& field, char* value, const char* text) {
    zam::fetch_fields({&field});
    zam::check_field_lock(field);
    zam::before_change(*field.table);
    Text(value, field.value_size).add(text);
    zam::store_field(field);
}
// REPLACE comment WITH text: the memo's text goes into its buffer in file
// form (the text and its 1Ah) and is saved; a new memo is placed at the end
// of the memo file and its block number stored in the record.
void replace_memo(zam::MemoField& field, const char* text) {
    zam::fetch_fields({&field});
    zam::check_field_lock(field);
    zam::before_change(*field.table);
    zam::memo_allocate(field, 1);
    zam::MemoBuffer& b = *field.value.buffer;
    const std::size_t len = std::strlen(text);
    std::memcpy(b.text, text, len);
    b.text[len] = zam::kMemoEnd;
    b.length = static_cast<std::uint32_t>(len + 1);
    b.line_form = 0;
    b.modified = 1;
    zam::memo_save(field);
    zam::memo_free(field);
}

// ---- reporting ----

bool all_ok = true;
bool check(bool ok, const char* what) {
    if (!ok) {
        std::printf("CHECK FAILED: %s\n", what);
        all_ok = false;
    }
    return ok;
}
double workload_ms = 0;
// With ADDRESS_WORKLOAD_MARKS set, every phase's end and length also go to
// stderr as CLOCK_MONOTONIC seconds, to cut a profile (perf record -k
// CLOCK_MONOTONIC; perf report --time start,end) down to one phase.
void phase(const char* name, double ms, const std::string& note = "", bool workload = false) {
    if (workload) workload_ms += ms;
    static const bool marks = std::getenv("ADDRESS_WORKLOAD_MARKS") != nullptr;
    if (marks) {
        const double end = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
        std::fprintf(stderr, "mark %s %.6f,%.6f\n", name, end - ms / 1000, end);
    }
    std::printf("%s ms=%.0f%s%s\n", name, ms, note.empty() ? "" : "  ", note.c_str());
    std::fflush(stdout);
}
std::string rtrimmed(const char* v) {
    std::string s = v;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
double peak_mib() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}
const char* strategy_name(zam::BuildStrategy s) {
    switch (s) {
        case zam::BuildStrategy::kTableInMemory: return "table in memory";
        case zam::BuildStrategy::kKeysInMemory: return "keys in memory";
        case zam::BuildStrategy::kSortedRuns: return "sorted runs";
        default: return "?";
    }
}
std::string build_note() {
    const zam::BuildReport& r = zam::last_build_report();
    char b[160];
    std::snprintf(b, sizeof b, "(%s, %u entries, %u run files, %u merge passes; keys gathered ms=%.0f, sorted ms=%.0f)",
                  strategy_name(r.strategy), r.items, r.runs, r.merge_passes, r.collect_ms, r.sort_ms);
    return b;
}

// ---- the scratch directory ----

std::filesystem::path scratch;
std::filesystem::path start_dir;
zam::ProcessEndHandler host_end = nullptr;
void remove_scratch() {
    if (scratch.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(start_dir, ec);
    std::filesystem::remove_all(scratch, ec);
    scratch.clear();
}
// A runtime error ends the process through here (after the report and the
// closing of every open table): the scratch files go first.
void end_process(int code) {
    remove_scratch();
    if (host_end != nullptr) host_end(code);
    std::fflush(nullptr);
    _exit(code);
}

// ---- the record checks ----

struct Expected {
    std::uint32_t recno;
    const char *fname, *lname, *addres, *city, *state, *zip, *hphone, *wphone;
    zam::DateValue bdate;
    const char* memo;  // nullptr: no memo
};
const Expected kExpected[] = {
    {1, "Karin", "Krausitz", "Eichenplatz 21", "Bad Berlheim", "HE", "35361", "08814-2319868", "01142-5731802",
     {29, 9, 1966}, nullptr},
    {2, "Gerhard", "Bauerow", "Poststrasse 124", "Kieldorf", "SH", "49175", "01143-3611126", "04347-4273007",
     {4, 7, 1975}, nullptr},
    {10, "Leonie", "Fischstein", "Waldallee 160", "Wiesbheim", "TH", "62660", "02673-4434445", "07989-8422958",
     {7, 6, 1941}, "Notiz 10: Interessiert an Neuigkeiten. Kontakt ueber die Firma."},
};

void check_record(const Expected& e, std::uint32_t n) {
    if (e.recno > n) return;
    zam::go_record(book.def, e.recno);
    book.fetch_all();
    std::string memo;
    if (zam::memo_exists(book.comment)) {
        zam::memo_open(book.comment, zam::kMemoRead);
        char line[256];
        while (!zam::memo_at_end(book.comment)) {
            zam::memo_read_line(book.comment, line);
            if (!memo.empty()) memo += '\n';
            memo += line;
        }
        zam::memo_close(book.comment);
    }
    const bool ok = rtrimmed(book.fname.value) == e.fname && rtrimmed(book.lname.value) == e.lname &&
                    rtrimmed(book.addres.value) == e.addres && rtrimmed(book.city.value) == e.city &&
                    rtrimmed(book.state.value) == e.state && rtrimmed(book.zip.value) == e.zip &&
                    rtrimmed(book.hphone.value) == e.hphone && rtrimmed(book.wphone.value) == e.wphone &&
                    book.bdate.value == e.bdate && (e.memo == nullptr ? !zam::memo_exists(book.comment)
                                                                      : memo == e.memo);
    char what[64];
    std::snprintf(what, sizeof what, "record %u", e.recno);
    if (!check(ok, what))
        std::printf("  record %u: %s|%s|%s|%s|%s|%s|%s|%s|%u.%u.%u|%s\n", e.recno, book.fname.value,
                    book.lname.value, book.addres.value, book.city.value, book.state.value, book.zip.value,
                    book.hphone.value, book.wphone.value, book.bdate.value.day, book.bdate.value.month,
                    book.bdate.value.year, memo.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const long arg_n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    if (arg_n < 7 || arg_n > 100000000) {
        std::fprintf(stderr, "usage: address_workload [N (7 .. 100000000) [DIR]]\n");
        return 2;
    }
    const auto n = static_cast<std::uint32_t>(arg_n);
    const std::string parent = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
    std::string tmpl = (std::filesystem::path(parent) / "zam-address-workload-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        std::perror(tmpl.c_str());
        return 2;
    }
    start_dir = std::filesystem::current_path();
    scratch = tmpl;
    std::filesystem::current_path(scratch);
    host_end = zam::set_process_end_handler(end_process);

    // The goal allows the process 96 MiB; an 80 MiB arena (the users'
    // memory setting, ZAM_MEMORY, unless it is set) stays under it with the
    // rest of the process and holds more of the index pages the update
    // phase changes.
    setenv("ZAM_MEMORY", "80", 0);

    // The initialisers a program on the full runtime runs that matter here
    // (the arena is made at first use; no console).
    zam::close_at_exit_init();
    zam::index_init();
    zam::memo_init();
    zam::settings.safety_on = 0;
    zam::settings.exclusive_on = 1;
    zam::settings.exact_on = 0;
    zam::settings.deleted_on = 0;
    std::printf("address workload N=%u in %s, arena %s MiB\n", n, scratch.c_str(), std::getenv("ZAM_MEMORY"));

    // The limit of the name index: the same 51-byte keys sorted by (key,
    // record number) with std::sort.  Run first, so that its memory is given
    // back before the runtime's arena fills.
    {
        Rand r;
        Address a{};
        std::vector<std::uint8_t> keys(std::size_t(n) * 51);
        for (std::uint32_t i = 1; i <= n; ++i) {
            generate(r, i, a);
            name_key_of(a, &keys[std::size_t(i - 1) * 51]);
        }
        std::vector<const std::uint8_t*> ptr(n);
        for (std::uint32_t i = 0; i < n; ++i) ptr[i] = &keys[std::size_t(i) * 51];
        auto t = Clock::now();
        std::sort(ptr.begin(), ptr.end(), [](const std::uint8_t* x, const std::uint8_t* y) {
            const int c = std::memcmp(x, y, 51);
            return c != 0 ? c < 0 : x < y;
        });
        phase("limit-sort-name-keys", ms_since(t));
        // The walk's order of record numbers, for limit-walk-read at the end
        // (kept in a file: held in memory it would count in the peak).
        std::vector<std::uint32_t> order(n);
        for (std::uint32_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>((ptr[i] - keys.data()) / 51 + 1);
        std::FILE* f = std::fopen("WALK.ORD", "wb");
        if (f == nullptr || std::fwrite(order.data(), 4, n, f) != n) check(false, "walk order written");
        if (f != nullptr) std::fclose(f);
    }

    // The generator alone, the same N records: fill-engine is fill without
    // it.  (Timing it inside fill would add two clock reads per record.)
    double generator_ms = 0;
    {
        Rand r;
        Address x{};
        unsigned sum = 0;
        auto g = Clock::now();
        for (std::uint32_t i = 1; i <= n; ++i) {
            generate(r, i, x);
            sum += static_cast<unsigned char>(x.lname[0]) + x.bdate.day;
        }
        generator_ms = ms_since(g);
        if (sum == 0) std::printf("(generator produced nothing)\n");
    }

    // 1. fill
    Rand gen;
    Address a{};
    auto t = Clock::now();
    zam::create_table(book.def, "ADR.DBF");
    zam::set_table_name(book.def, "ADR.DBF");
    zam::use_table(book.def);
    for (std::uint32_t i = 1; i <= n; ++i) {
        generate(gen, i, a);
        zam::append_blank(book.def);
        replace_text(book.fname, book.fname.value, a.fname);
        replace_text(book.lname, book.lname.value, a.lname);
        replace_text(book.addres, book.addres.value, a.addres);
        replace_text(book.city, book.city.value, a.city);
        replace_text(book.state, book.state.value, a.state);
        replace_text(book.zip, book.zip.value, a.zip);
        replace_text(book.hphone, book.hphone.value, a.hphone);
        replace_text(book.wphone, book.wphone.value, a.wphone);
        replace(book.bdate, [&](zam::DateValue& v) { v = a.bdate; });
        if (a.has_memo) replace_memo(book.comment, a.memo);
    }
    const double fill_ms = ms_since(t);
    phase("fill", fill_ms, "", true);
    char note[128];
    std::snprintf(note, sizeof note, "(the generator alone ms=%.0f left out)", generator_ms);
    phase("fill-engine", fill_ms - generator_ms, note);
    const double peak_after_fill = peak_mib();

    // Untimed: the check values, then a copy of the filled table for the
    // table engine's extra phases, which run after the workload so that they
    // leave its phases undisturbed.
    for (const Expected& e : kExpected) check_record(e, n);
    zam::flush_table(book.def);
    char memo_name[96], copy_memo_name[96];
    zam::memo_file_name("ADR.DBF", memo_name, sizeof memo_name);
    zam::memo_file_name("ADRX.DBF", copy_memo_name, sizeof copy_memo_name);
    const std::uint64_t table_bytes = std::filesystem::file_size("ADR.DBF") + std::filesystem::file_size(memo_name);
    std::filesystem::copy_file("ADR.DBF", "ADRX.DBF");
    std::filesystem::copy_file(memo_name, copy_memo_name);
    zam::go_record(book.def, 1);

    // 2. the four indexes
    struct Build {
        const char* phase;
        zam::IndexDescriptor* index;
    } builds[] = {{"index-name", &name_index}, {"index-city", &city_index}, {"index-state", &state_index},
                  {"index-zip", &zip_index}};
    for (const Build& b : builds) {
        t = Clock::now();
        zam::index_on(0, *b.index, book.def);
        phase(b.phase, ms_since(t), build_note(), true);
    }

    // Beside them: the name index with each build strategy forced, into a
    // file of its own.
    {
        zam::IndexDescriptor forced = name_index;
        std::snprintf(forced.file_name, sizeof forced.file_name, "%s", "namex.zix");
        const struct {
            const char* phase;
            zam::BuildStrategy s;
        } forced_builds[] = {{"index-name-forced-table", zam::BuildStrategy::kTableInMemory},
                             {"index-name-forced-keys", zam::BuildStrategy::kKeysInMemory},
                             {"index-name-forced-runs", zam::BuildStrategy::kSortedRuns}};
        for (const auto& f : forced_builds) {
            zam::index_build_force_strategy(f.s);
            t = Clock::now();
            zam::index_on(0, forced, book.def);
            phase(f.phase, ms_since(t), build_note());
        }
        zam::index_build_force_strategy(zam::BuildStrategy::kChoose);
        std::filesystem::remove("namex.zix");
    }

    // 3. set-index
    t = Clock::now();
    zam::set_index(name_index, book.def);
    zam::set_index(city_index, book.def);
    zam::set_index(state_index, book.def);
    zam::set_index(zip_index, book.def);
    zam::set_order(book.def, 1);
    phase("set-index", ms_since(t), "", true);

    // 4. seek: the prefixes prepared untimed, continuing the generator.
    std::vector<std::string> prefixes;
    prefixes.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        zam::go_record(book.def, gen.rand(n) + 1);
        zam::fetch_fields({&book.lname});
        char trimmed[256], up[256];
        zam::rtrim(trimmed, book.lname.value);
        zam::upper(up, trimmed);
        const std::size_t len = std::strlen(up);
        const std::size_t keep = std::min<std::size_t>(len, 3 + gen.rand(4));
        prefixes.emplace_back(up, keep);
    }
    std::uint32_t not_found = 0;
    t = Clock::now();
    for (const std::string& p : prefixes) {
        zam::seek(zam::seek_compare, zam::kKeyCharacter, p.c_str(), book.def);
        if (zam::settings.found_flag == 0) ++not_found;
    }
    phase("seek", ms_since(t), "", true);
    if (!check(not_found == 0, "every SEEK finds")) std::printf("  %u SEEKs not found\n", not_found);

    // 5. walk
    t = Clock::now();
    std::uint32_t seen = 0;
    for (zam::go_top(book.def); zam::eof(&book.def) == 0; zam::skip_records(book.def, 1)) {
        zam::fetch_fields({&book.lname});
        ++seen;
    }
    phase("walk", ms_since(t), "", true);
    if (!check(seen == n, "walk sees N records")) std::printf("  walk saw %u\n", seen);

    // The limit of walk, beside it: the same records in the walk's order,
    // each read with one plain pread() from the table file.
    {
        int fd = open("ADR.DBF", O_RDONLY);
        std::uint8_t head[12] = {};
        if (fd < 0 || pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) check(false, "table readable");
        const std::uint64_t header_length = head[8] | head[9] << 8, record_length = head[10] | head[11] << 8;
        std::FILE* f = std::fopen("WALK.ORD", "rb");
        std::vector<std::uint32_t> chunk(16384);
        char record[4096];
        unsigned sum = 0;
        std::size_t got = 0, read_ok = 0;
        t = Clock::now();
        while (f != nullptr && fd >= 0 && record_length <= sizeof record &&
               (got = std::fread(chunk.data(), 4, chunk.size(), f)) > 0) {
            for (std::size_t i = 0; i < got; ++i) {
                const off_t at = static_cast<off_t>(header_length + (chunk[i] - 1) * record_length);
                if (pread(fd, record, record_length, at) == static_cast<ssize_t>(record_length)) ++read_ok;
                sum += static_cast<unsigned char>(record[1]);
            }
        }
        phase("limit-walk-read", ms_since(t));
        check(read_ok == n && sum != 0, "limit-walk-read reads N records");
        if (f != nullptr) std::fclose(f);
        if (fd >= 0) close(fd);
    }

    // 6. update: the changes prepared untimed.
    struct Change {
        std::uint32_t recno;
        char lname[26];
    };
    std::vector<Change> changes(10000);
    for (Change& c : changes) {
        c.recno = gen.rand(n) + 1;
        const char* l1 = gen.pick(kLast1);
        const char* l2 = gen.pick(kLast2);
        std::snprintf(c.lname, sizeof c.lname, "%s%s", l1, l2);
    }
    t = Clock::now();
    for (const Change& c : changes) {
        zam::go_record(book.def, c.recno);
        replace_text(book.lname, book.lname.value, c.lname);
    }
    zam::go_record(book.def, 1);
    phase("update", ms_since(t), "", true);

    // 7. delete
    t = Clock::now();
    for (std::uint32_t r = 7; r <= n; r += 7) {
        zam::go_record(book.def, r);
        zam::delete_record(book.def);
    }
    zam::go_record(book.def, 1);
    phase("delete", ms_since(t), "", true);

    // 8. pack
    t = Clock::now();
    zam::pack_table(book.def);
    phase("pack", ms_since(t), "", true);
    const std::uint32_t kept = zam::record_count_of(&book.def);
    if (!check(kept == n - n / 7, "RECCOUNT() after PACK is N - N/7"))
        std::printf("  RECCOUNT() = %u, expected %u\n", kept, n - n / 7);

    // 9. close
    t = Clock::now();
    zam::close_databases();
    phase("close", ms_since(t), "", true);
    std::printf("total ms=%.0f\n", workload_ms);
    std::fflush(stdout);

    // The table engine's extra phases, on the copy of the filled table.
    {
        AddressTable copy{"ADRX.DBF"};
        zam::use_table(copy.def);
        t = Clock::now();
        std::uint32_t passed = 0;
        for (zam::go_top(copy.def); zam::eof(&copy.def) == 0; zam::skip_records(copy.def, 1)) {
            copy.fetch_all();
            ++passed;
        }
        phase("skip-pass", ms_since(t));
        check(passed == n, "SKIP pass sees N records");

        Rand other{4711};
        t = Clock::now();
        for (int i = 0; i < 100000; ++i) {
            zam::go_record(copy.def, other.rand(n) + 1);
            copy.fetch_all();
        }
        phase("go-random", ms_since(t));
        zam::close_table(copy.def);

        zam::settings.exclusive_on = 0;
        zam::use_table(copy.def);
        std::uint32_t refused = 0;
        t = Clock::now();
        for (int i = 0; i < 10000; ++i) {
            zam::go_record(copy.def, other.rand(n) + 1);
            if (zam::lock_record(&copy.def) != 1) {
                ++refused;
                continue;
            }
            const char* l1 = other.pick(kLast1);
            const char* l2 = other.pick(kLast2);
            char v[26];
            std::snprintf(v, sizeof v, "%s%s", l1, l2);
            replace_text(copy.lname, copy.lname.value, v);
            zam::unlock(copy.def);
        }
        phase("shared-lock-replace", ms_since(t));
        check(refused == 0, "every record lock granted");
        zam::close_table(copy.def);
        zam::settings.exclusive_on = 1;
    }

    // The limit of fill: as many bytes as the table and memo file hold,
    // written and read with plain write() and read() of 64 KiB.
    {
        std::vector<char> buf(64 * 1024, ' ');
        t = Clock::now();
        int fd = open("RAW.DAT", O_CREAT | O_TRUNC | O_WRONLY, 0644);
        for (std::uint64_t done = 0; fd >= 0 && done < table_bytes; done += buf.size())
            if (write(fd, buf.data(), std::min<std::uint64_t>(buf.size(), table_bytes - done)) < 0) break;
        if (fd >= 0) close(fd);
        phase("limit-write", ms_since(t));
        t = Clock::now();
        fd = open("RAW.DAT", O_RDONLY);
        while (fd >= 0 && read(fd, buf.data(), buf.size()) > 0) {
        }
        if (fd >= 0) close(fd);
        phase("limit-read", ms_since(t));
        std::filesystem::remove("RAW.DAT");
    }

    std::printf("peak-rss MiB=%.1f  (after fill MiB=%.1f; table and memo bytes=%llu)\n", peak_mib(),
                peak_after_fill, static_cast<unsigned long long>(table_bytes));
    std::fflush(stdout);

    // After the figures (the checker reads whole files): the packed table's
    // four indexes must be sound and hold one entry per kept record.
    for (const char* file : {"name.zix", "ort.zix", "land.zix", "plz.zix"}) {
        const zam::IndexCheckResult r = zam::check_index_file(file, zam::kKeyCharacter);
        char what[96];
        std::snprintf(what, sizeof what, "%s sound with N - N/7 entries", file);
        if (!check(r.ok && r.entries == kept + 1, what))
            std::printf("  %s: %s, %u entries\n", file, r.ok ? "sound" : r.problems.front().c_str(), r.entries);
    }

    remove_scratch();
    std::printf("%s\n", all_ok ? "all checks passed" : "SOME CHECKS FAILED");
    return all_ok ? 0 : 1;
}
