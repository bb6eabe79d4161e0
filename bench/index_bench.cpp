// Index engine figures on 1,000,000 addresses (or N from the command line):
//   sort-limit    std::sort of the same 51-byte name keys in memory
//   index-name    INDEX ON UPPER(lname + fname) with the chosen strategy
//   index-lname-table / -keys / -runs   the build forced into each strategy
//                 (table in memory needs a single-field key: lname)
//   set-index, seek (100,000 prefixes, all must be found), walk (GO TOP and
//   SKIP to the end reading lname), update (10,000 lname changes)
// Prints "<phase> ms=<milliseconds>" lines and the peak resident memory.
//   index_bench [N]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_check.hpp"
#include "runtime/index/index_descriptor.hpp"
#include "runtime/index/index_format.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_seek.hpp"
#include "runtime/index/page_cache.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_open.hpp"

using namespace zam;

namespace {

std::uint32_t seed = 12345;
std::uint32_t rnd(std::uint32_t n) {
  seed = static_cast<std::uint32_t>((std::uint64_t(seed) * 16807) % 2147483647);
  return seed % n;
}
template <std::size_t K>
const char* pick(const char* const (&list)[K]) { return list[rnd(K)]; }

const char* const FIRST[] = {"Anna", "Hans", "Peter", "Klaus", "Ursula", "Monika", "Juergen", "Wolfgang", "Sabine",
                             "Petra", "Thomas", "Michael", "Andreas", "Stefan", "Birgit", "Karin", "Gabriele",
                             "Renate", "Helmut", "Dieter", "Uwe", "Frank", "Claudia", "Susanne", "Heike", "Martina",
                             "Matthias", "Markus", "Christian", "Katrin", "Sebastian", "Lena", "Jonas", "Leonie",
                             "Lukas", "Felix", "Hannah", "Paul", "Marie", "Friedrich", "Gerhard", "Ingrid", "Elke",
                             "Bernd", "Rolf", "Horst", "Gisela", "Erika", "Manfred", "Werner", "Heinz", "Brigitte",
                             "Christa", "Ralf", "Jens", "Silke", "Anja", "Tobias", "Florian", "Johanna"};
const char* const LAST1[] = {"Muell", "Schmid", "Schneid", "Fisch", "Web", "Mey", "Wagn", "Beck", "Schulz", "Hoffm",
                             "Koch", "Richt", "Klein", "Wolf", "Schroed", "Neum", "Schwarz", "Zimmerm", "Braun",
                             "Krueg", "Hofm", "Hartm", "Lang", "Werner", "Kraus", "Lehm", "Kessl", "Stein", "Brand",
                             "Bauer", "Vogel", "Frank", "Sauer", "Jung", "Hahn", "Roth", "Ott", "Kuhn", "Pohl", "Graf"};
const char* const LAST2[] = {"er", "ann", "mann", "t", "ke", "berg", "hardt", "el", "inger", "ler", "bach", "feld", "hofer",
                             "meier", "stein", "ow", "itz", "s", "dorf", "e", "en", "ig", "ert", "rich", "wald"};
const char* const CITY1[] = {"Berl", "Hamb", "Muench", "Koel", "Frankf", "Stuttg", "Duesseld", "Dortm", "Ess", "Leipz",
                             "Brem", "Dresd", "Hannov", "Nuernb", "Duisb", "Boch", "Wupp", "Bielef", "Bonn", "Muenst",
                             "Karlsr", "Mannh", "Augsb", "Wiesb", "Gelsenk", "Moench", "Braunschw", "Kiel", "Chemn",
                             "Aach"};
const char* const CITY2[] = {"en", "burg", "dorf", "heim", "hausen", "stadt", "ingen", "feld", "au", "bach", "hagen", "rode"};

CharField<25> fname{"fname"};
CharField<25> lname{"lname"};
CharField<35> city{"city"};
TableDef book{"BENCH.DBF", {&fname, &lname, &city}};

std::uint8_t name_key_buf[64], lname_buf[32];
void upper(std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<std::uint8_t>(p[i] - 32);
}
void name_key(std::uint8_t* k) {
  fetch_fields({&lname, &fname});
  std::memcpy(k, lname.value, 25);
  std::memcpy(k + 25, fname.value, 25);
  upper(k, 50);
  k[50] = 0;
}

// Time spent inside the index engine's key maintenance during the update
// phase, apart from the table engine's own work.
double hook_ms = 0;
IndexAreaFn real_after_write = nullptr;
IndexTableFn real_before_change = nullptr;
void timed_after_write(WorkArea& a) {
  auto t = std::chrono::steady_clock::now();
  real_after_write(a);
  hook_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}
void timed_before_change(TableDef& d) {
  auto t = std::chrono::steady_clock::now();
  real_before_change(d);
  hook_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

IndexSkipFn real_skip = nullptr;
IndexSkipResult timed_skip(WorkArea& a, TableDef& d, std::int32_t n) {
  auto t = std::chrono::steady_clock::now();
  IndexSkipResult r = real_skip(a, d, n);
  hook_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  return r;
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}
void phase(const char* name, double ms, const char* note = "") {
  std::printf("%-20s ms=%.0f%s\n", name, ms, note);
  std::fflush(stdout);
}

const char* strategy_name(BuildStrategy s) {
  switch (s) {
    case BuildStrategy::kTableInMemory: return "table in memory";
    case BuildStrategy::kKeysInMemory: return "keys in memory";
    case BuildStrategy::kSortedRuns: return "sorted runs";
    default: return "?";
  }
}

std::string report_note() {
  const BuildReport& r = last_build_report();
  char b[192];
  std::snprintf(b, sizeof b, "  (%s, %u entries, %u run files, %u merge passes; keys %.0f ms, sort %.0f ms)",
                strategy_name(r.strategy), r.items, r.runs, r.merge_passes, r.collect_ms, r.sort_ms);
  return b;
}

void check(const char* file) {
  IndexCheckResult r = check_index_file(file, 4);
  if (!r.ok) {
    std::printf("%s DAMAGED: %s\n", file, r.problems.front().c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t n = argc > 1 ? static_cast<std::uint32_t>(std::atol(argv[1])) : 1000000;
  std::string dir = std::filesystem::temp_directory_path() / ("zam-index-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  close_at_exit_init();
  index_init();

  // The table, written directly: FNAME C25, LNAME C25, CITY C35.
  const std::uint16_t reclen = 1 + 25 + 25 + 35, hlen = 32 * 4 + 1;
  {
    // Written in slices, so the benchmark's own memory stays small: the
    // 51-byte keys of the limit are all it keeps.
    std::vector<std::uint8_t> head(hlen, 0);
    head[0] = 3;
    head[1] = 125;
    head[2] = 1;
    head[3] = 1;
    ix_put32(&head[4], n);
    ix_put16(&head[8], hlen);
    ix_put16(&head[10], reclen);
    const char* names[3] = {"FNAME", "LNAME", "CITY"};
    const std::uint8_t w[3] = {25, 25, 35};
    for (int i = 0; i < 3; ++i) {
      std::memcpy(&head[32 + 32 * i], names[i], std::strlen(names[i]));
      head[32 + 32 * i + 11] = 'C';
      head[32 + 32 * i + 16] = w[i];
    }
    head[hlen - 1] = 0x0D;
    FILE* out = std::fopen("BENCH.DBF", "wb");
    std::fwrite(head.data(), 1, head.size(), out);
    std::vector<std::uint8_t> keys(std::size_t(n) * 51);
    std::vector<std::uint8_t> slice(std::size_t(65536) * reclen);
    for (std::uint32_t r0 = 0; r0 < n; r0 += 65536) {
      std::uint32_t m = std::min<std::uint32_t>(65536, n - r0);
      std::memset(slice.data(), ' ', std::size_t(m) * reclen);
      for (std::uint32_t j = 0; j < m; ++j) {
        std::uint8_t* p = &slice[std::size_t(j) * reclen];
        std::string f = pick(FIRST);
        std::string l = std::string(pick(LAST1)) + pick(LAST2);
        if (rnd(20) == 0) l += std::string("-") + pick(LAST1) + pick(LAST2);
        std::string c = (rnd(10) == 0 ? std::string("Bad ") : std::string()) + pick(CITY1) + pick(CITY2);
        std::memcpy(p + 1, f.data(), std::min<std::size_t>(25, f.size()));
        std::memcpy(p + 26, l.data(), std::min<std::size_t>(25, l.size()));
        std::memcpy(p + 51, c.data(), std::min<std::size_t>(35, c.size()));
        std::uint8_t* k = &keys[std::size_t(r0 + j) * 51];
        std::memcpy(k, p + 26, 25);
        std::memcpy(k + 25, p + 1, 25);
        upper(k, 50);
        k[50] = 0;
      }
      std::fwrite(slice.data(), 1, std::size_t(m) * reclen, out);
    }
    std::fclose(out);

    // The limit: the same key bytes sorted in memory.
    std::vector<const std::uint8_t*> ptr(n);
    for (std::uint32_t r = 0; r < n; ++r) ptr[r] = &keys[std::size_t(r) * 51];
    auto t = std::chrono::steady_clock::now();
    std::sort(ptr.begin(), ptr.end(), [](const std::uint8_t* a, const std::uint8_t* c) {
      int x = std::memcmp(a, c, 51);
      return x != 0 ? x < 0 : a < c;
    });
    phase("sort-limit", ms_since(t), "  (std::sort of 51-byte keys by reference)");
  }

  IndexDescriptor name_index;
  name_index.key_type = kKeyCharacter;
  name_index.key_length = 51;
  name_index.key_buffer = name_key_buf;
  name_index.compute_key = name_key;
  name_index.entry_compare = character_entry_compare;
  std::strcpy(name_index.file_name, "name.zix");
  IndexDescriptor lname_index;
  lname_index.key_type = kKeyCharacter;
  lname_index.key_length = 26;
  lname_index.single_field = 1;
  lname_index.field_binding = &lname;
  lname_index.key_buffer = lname_buf;
  std::strcpy(lname_index.file_name, "lname.zix");

  use_table(book);
  auto t = std::chrono::steady_clock::now();
  index_on(0, name_index, book);
  phase("index-name", ms_since(t), report_note().c_str());

  struct Forced {
    const char* phase;
    BuildStrategy s;
  } forced[] = {{"index-lname-table", BuildStrategy::kTableInMemory},
                {"index-lname-keys", BuildStrategy::kKeysInMemory},
                {"index-lname-runs", BuildStrategy::kSortedRuns},
                {"index-name-runs", BuildStrategy::kSortedRuns}};
  for (const Forced& f : forced) {
    index_build_force_strategy(f.s);
    IndexDescriptor& d = std::strstr(f.phase, "lname") ? lname_index : name_index;
    t = std::chrono::steady_clock::now();
    index_on(0, d, book);
    phase(f.phase, ms_since(t), report_note().c_str());
  }
  index_build_force_strategy(BuildStrategy::kChoose);
  index_on(0, name_index, book);

  t = std::chrono::steady_clock::now();
  set_index(name_index, book);
  set_index(lname_index, book);
  set_order(book, 1);
  phase("set-index", ms_since(t));

  // 100,000 prefixes of existing last names, prepared untimed.
  std::vector<std::string> prefixes;
  for (int i = 0; i < 100000; ++i) {
    go_record(book, rnd(n) + 1);
    fetch_fields({&lname});
    std::string s = lname.value;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    upper(reinterpret_cast<std::uint8_t*>(s.data()), s.size());
    prefixes.push_back(s.substr(0, std::min<std::size_t>(s.size(), 3 + rnd(4))));
  }
  t = std::chrono::steady_clock::now();
  for (const std::string& p : prefixes) {
    seek(seek_compare, 4, p.c_str(), book);
    if (!settings.found_flag) {
      std::printf("seek: %s not found\n", p.c_str());
      return 1;
    }
  }
  double seek_ms = ms_since(t);
  char note[64];
  std::snprintf(note, sizeof note, "  (%.2f us per SEEK)", seek_ms * 1000 / prefixes.size());
  phase("seek", seek_ms, note);

  real_skip = index_skip_hook;
  index_skip_hook = timed_skip;
  hook_ms = 0;
  t = std::chrono::steady_clock::now();
  std::uint32_t seen = 0;
  go_top(book);
  while (!eof(&book)) {
    fetch_fields({&lname});
    ++seen;
    skip_records(book, 1);
  }
  {
    double all = ms_since(t);
    char wn[96];
    std::snprintf(wn, sizeof wn, "  (%.0f ms of it in the index engine's SKIP)", hook_ms);
    phase("walk", all, wn);
  }
  index_skip_hook = real_skip;
  hook_ms = 0;
  if (seen != n) {
    std::printf("walk saw %u records\n", seen);
    return 1;
  }

  std::vector<std::pair<std::uint32_t, std::string>> changes;
  for (int i = 0; i < 10000; ++i) changes.push_back({rnd(n) + 1, std::string(pick(LAST1)) + pick(LAST2)});
  real_after_write = index_after_write_hook;
  real_before_change = index_before_change_hook;
  index_after_write_hook = timed_after_write;
  index_before_change_hook = timed_before_change;
  PageCacheStats before = page_cache_stats();
  t = std::chrono::steady_clock::now();
  for (auto& c : changes) {
    go_record(book, c.first);
    fetch_fields({&lname});
    before_change(book);
    std::snprintf(lname.value, sizeof lname.value, "%s", c.second.c_str());
    store_field(lname);
  }
  go_record(book, 1);
  {
    double all = ms_since(t);
    char note[96];
    const PageCacheStats& now = page_cache_stats();
    std::snprintf(note, sizeof note, "  (%.0f ms in key maintenance; %llu pages asked, %llu read, %llu written, %llu buffers)",
                  hook_ms, (unsigned long long)(now.gets - before.gets), (unsigned long long)(now.reads - before.reads),
                  (unsigned long long)(now.writes - before.writes), (unsigned long long)(now.buffers - before.buffers));
    phase("update", all, note);
  }
  close_table(book);

  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak-rss             MiB=%.1f\n", ru.ru_maxrss / 1024.0);
  // After the figures: the checker reads whole files into memory.
  check("name.zix");
  check("lname.zix");
  std::printf("checker              name.zix and lname.zix sound\n");
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
