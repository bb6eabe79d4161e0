// Table engine figures on the address book's table: fill (APPEND BLANK and
// REPLACE of every field, a memo on every 10th record), close, one SKIP pass
// in natural order reading every field, 100,000 GOs to random records,
// 10,000 locked changes in shared mode, and beside them the limit: the same
// bytes written and read with plain write() and read() of 64 KiB.
//
//   table_bench [N]          (default 1,000,000; runs in a scratch directory
//                             under /tmp, removed afterwards)
// One line per phase: "<phase> ms=<milliseconds>"; fill also shows the
// engine's share without the data generator.  Exits non-zero when a check
// fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/adressbuch/address_workload.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_lock.hpp"
#include "runtime/table/table_open.hpp"

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The workload's generator and word lists, shared with the address book's
// generator tool, so every program makes exactly the same data.
using namespace zam::adr::workload;
using Rand = Generator;

// The address book's fields.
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
zam::TableDef book{"ADR.DBF", {&fname, &lname, &addres, &city, &state, &zip, &hphone, &wphone, &bdate, &comment}};

zam::DateValue date_from_days(std::uint32_t days) {
    // 1 January 1930 plus `days`.
    int y = 1930, m = 1, d = 1;
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (days > 0) {
        int ml = len[m - 1] + (m == 2 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0) ? 1 : 0);
        if (days >= static_cast<std::uint32_t>(ml - d + 1)) {
            days -= ml - d + 1;
            d = 1;
            if (++m > 12) { m = 1; ++y; }
        } else {
            d += static_cast<int>(days);
            days = 0;
        }
    }
    return {static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(m), static_cast<std::uint16_t>(y)};
}

struct Address {
    char memo[160];
    bool has_memo;
};

void generate(Rand& r, std::uint32_t n, Address& a) {
    std::snprintf(fname.value, sizeof fname.value, "%s", r.pick(kFirst));
    {
        // One draw after the other: argument order is not sequenced in C++.
        const char* l1 = r.pick(kLast1);
        const char* l2 = r.pick(kLast2);
        std::snprintf(lname.value, sizeof lname.value, "%s%s", l1, l2);
    }
    if (r.rand(20) == 0) {
        const char* x = r.pick(kLast1);
        const char* y = r.pick(kLast2);
        std::size_t l = std::strlen(lname.value);
        std::snprintf(lname.value + l, sizeof lname.value - l, "-%s%s", x, y);
    }
    {
        const char* s1 = r.pick(kStreet1);
        const char* s2 = r.pick(kStreet2);
        std::snprintf(addres.value, sizeof addres.value, "%s%s %u", s1, s2, r.rand(200) + 1);
    }
    {
        const char* bad = r.rand(10) == 0 ? "Bad " : "";
        const char* c1 = r.pick(kCity1);
        const char* c2 = r.pick(kCity2);
        std::snprintf(city.value, sizeof city.value, "%s%s%s", bad, c1, c2);
    }
    std::snprintf(state.value, sizeof state.value, "%s", r.pick(kState));
    std::snprintf(zip.value, sizeof zip.value, "%05u", r.rand(99000) + 1000);
    {
        std::uint32_t a1 = r.rand(9000) + 1000, a2 = r.rand(9000000) + 1000000;
        std::snprintf(hphone.value, sizeof hphone.value, "0%04u-%07u", a1, a2);
        std::uint32_t b1 = r.rand(9000) + 1000, b2 = r.rand(9000000) + 1000000;
        std::snprintf(wphone.value, sizeof wphone.value, "0%04u-%07u", b1, b2);
    }
    bdate.value = date_from_days(r.rand(27000));
    a.has_memo = n % 10 == 0;
    if (a.has_memo) {
        const char* s1 = r.pick(kSent);
        const char* s2 = r.pick(kSent);
        std::snprintf(a.memo, sizeof a.memo, "Notiz %u: %s %s", n, s1, s2);
    }
}

// A translated REPLACE of one field (the value is already in the variable).
void replace(zam::FieldBinding& f) {
    zam::check_field_lock(f);
    zam::before_change(*f.table);
    zam::store_field(f);
}

bool check(bool ok, const char* what) {
    if (!ok) std::printf("CHECK FAILED: %s\n", what);
    return ok;
}

std::string text_of(const char* v) {
    std::string s = v;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint32_t n = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    char tmpl[] = "/tmp/zam-table-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 2;
    const std::filesystem::path old_dir = std::filesystem::current_path();
    std::filesystem::current_path(tmpl);
    zam::install_memo_hooks();
    zam::settings.safety_on = 0;
    bool ok = true;

    // fill: records are made in batches of 1,000 before they are stored, so
    // the engine's time is measured without the generator's.
    Rand r;
    double engine_ms = 0, generator_ms = 0;
    zam::FieldBinding* const stored[] = {&fname, &lname, &addres, &city, &state, &zip, &hphone, &wphone, &bdate};
    struct Made {
        unsigned char value[9][64];
        Address a;
    };
    std::vector<Made> batch(1000);
    const bool with_memo = std::getenv("TABLE_BENCH_NO_MEMO") == nullptr;
    auto t0 = Clock::now();
    zam::create_table(book, "ADR.DBF");
    zam::use_table(book);
    engine_ms += ms_since(t0);
    for (std::uint32_t first = 1; first <= n; first += batch.size()) {
        const std::uint32_t count = std::min<std::uint32_t>(batch.size(), n - first + 1);
        auto g = Clock::now();
        for (std::uint32_t j = 0; j < count; ++j) {
            if (first > 1 && std::getenv("TABLE_BENCH_SAME_DATA") != nullptr) break;
            generate(r, first + j, batch[j].a);
            for (int f = 0; f < 9; ++f) std::memcpy(batch[j].value[f], stored[f]->value_buffer, stored[f]->value_size);
        }
        generator_ms += ms_since(g);
        auto e = Clock::now();
        for (std::uint32_t j = 0; j < count; ++j) {
            zam::append_blank(book);
            for (int f = 0; f < 9; ++f) {
                std::memcpy(stored[f]->value_buffer, batch[j].value[f], stored[f]->value_size);
                replace(*stored[f]);
            }
            if (batch[j].a.has_memo && with_memo) {
                zam::memo_open(comment, zam::kMemoWrite);
                zam::memo_write(comment, batch[j].a.memo);
                zam::memo_close(comment);
            }
        }
        engine_ms += ms_since(e);
    }
    std::printf("fill ms=%.0f (generator ms=%.0f, not counted)\n", engine_ms, generator_ms);

    t0 = Clock::now();
    zam::close_table(book);
    std::printf("close ms=%.0f\n", ms_since(t0));
    const std::uint64_t table_bytes = std::filesystem::file_size("ADR.DBF");
    if (std::getenv("TABLE_BENCH_FILL_ONLY") != nullptr) {
        std::filesystem::current_path(old_dir);
        std::filesystem::remove_all(tmpl);
        return 0;
    }

    // one SKIP pass reading every field
    zam::use_table(book);
    const bool go_only = std::getenv("TABLE_BENCH_GO_ONLY") != nullptr;
    t0 = Clock::now();
    std::uint32_t seen = 0;
    for (zam::go_top(book); !go_only && zam::eof(&book) == 0; zam::skip_records(book, 1)) {
        zam::fetch_fields({&fname, &lname, &addres, &city, &state, &zip, &hphone, &wphone, &bdate, &comment});
        ++seen;
        if (seen == 1) {
            ok &= check(text_of(fname.value) == "Karin" && text_of(lname.value) == "Krausitz" &&
                            text_of(addres.value) == "Eichenplatz 21" && text_of(city.value) == "Bad Berlheim" &&
                            text_of(zip.value) == "35361" && bdate.value == zam::DateValue{29, 9, 1966},
                        "record 1");
            if (!ok)
                std::printf("record 1: %s|%s|%s|%s|%s|%s|%u.%u.%u\n", fname.value, lname.value, addres.value,
                            city.value, state.value, zip.value, bdate.value.day, bdate.value.month, bdate.value.year);
        }
        if (seen == 10) ok &= check(text_of(lname.value) == "Fischstein" && comment.value.block != 0, "record 10");
    }
    std::printf("skip-pass ms=%.0f\n", ms_since(t0));
    ok &= check(go_only || seen == n, "SKIP pass sees N records");

    // random GOs
    Rand g{4711};
    t0 = Clock::now();
    for (int i = 0; i < 100000; ++i) {
        zam::go_record(book, g.rand(n) + 1);
        zam::fetch_fields({&fname, &lname, &addres, &city, &state, &zip, &hphone, &wphone, &bdate, &comment});
    }
    std::printf("go-random ms=%.0f\n", ms_since(t0));
    zam::close_table(book);

    // shared: lock, REPLACE one field, unlock
    zam::settings.exclusive_on = 0;
    zam::use_table(book);
    t0 = Clock::now();
    for (int i = 0; i < 10000; ++i) {
        zam::go_record(book, g.rand(n) + 1);
        if (zam::lock_record(&book) != 1) {
            ok = check(false, "record lock");
            break;
        }
        zam::fetch_fields({&lname});
        const char* l1 = r.pick(kLast1);
        const char* l2 = r.pick(kLast2);
        std::snprintf(lname.value, sizeof lname.value, "%s%s", l1, l2);
        replace(lname);
        zam::unlock(book);
    }
    std::printf("shared-lock-replace ms=%.0f\n", ms_since(t0));
    zam::close_table(book);
    zam::settings.exclusive_on = 1;

    // the limit: the same number of bytes with plain write() and read()
    {
        std::vector<char> buf(64 * 1024, ' ');
        t0 = Clock::now();
        int fd = open("RAW.DAT", O_CREAT | O_TRUNC | O_WRONLY, 0644);
        for (std::uint64_t done = 0; done < table_bytes; done += buf.size())
            if (write(fd, buf.data(), std::min<std::uint64_t>(buf.size(), table_bytes - done)) < 0) ok = false;
        close(fd);
        std::printf("raw-write ms=%.0f\n", ms_since(t0));
        t0 = Clock::now();
        fd = open("RAW.DAT", O_RDONLY);
        while (read(fd, buf.data(), buf.size()) > 0) {
        }
        close(fd);
        std::printf("raw-read ms=%.0f\n", ms_since(t0));
    }

    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    std::printf("table bytes=%llu peak-rss MiB=%.1f\n", static_cast<unsigned long long>(table_bytes),
                ru.ru_maxrss / 1024.0);
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(tmpl);
    return ok ? 0 : 1;
}
