// Index builds: layout, unique rule, strategies, boundaries, refusals.
#include "runtime/index/index_build.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/index/index_format.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_test_env.hpp"
#include "runtime/index/tree_writer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::testing {
namespace {

// Builds index files through the real table code and compares them with a second answer worked out
// in memory. The test rows go to a table and index_on writes the index from it, while name_model
// turns the same rows into keys and expected_file sorts them and feeds TreeWriter, which writes
// into this sink instead of a file. The sink starts with one blank page, so that the pages
// appended land at their file offsets and the header can be filled in last. Forced strategy,
// memory cap and settings carry over from one build to the next within a test.
struct MemorySink : PageSink {
  std::vector<std::uint8_t> file = std::vector<std::uint8_t>(kIndexPageSize, 0);
  void write_page(const std::uint8_t* p) override { file.insert(file.end(), p, p + kIndexPageSize); }
};

// The file the build must write for these (key, recno) entries (sorted here).
std::vector<std::uint8_t> expected_file(std::vector<IndexEntryImage> entries, std::uint16_t kl, bool unique) {
  // Keys compare as unsigned bytes, and equal keys go by record number. The unique step below
  // depends on this: std::unique keeps the first of each equal group, which is then the lowest
  // record.
  std::stable_sort(entries.begin(), entries.end(), [](const IndexEntryImage& a, const IndexEntryImage& b) {
    return a.key != b.key ? a.key < b.key : a.recno < b.recno;
  });
  if (unique)
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const IndexEntryImage& a, const IndexEntryImage& b) { return a.key == b.key; }),
                  entries.end());
  // An entry takes 8 bytes beside its key, so an 11-byte key gives 19 and a 10-byte key 18.
  std::uint16_t es = static_cast<std::uint16_t>(kl + 8);
  MemorySink sink;
  TreeWriter w(kl, page_capacity_for(es), sink);
  for (auto& e : entries) w.add(e.recno, e.key.data());
  // The end marker is added after the sorted entries, with a key of FFh bytes. This fits character
  // keys only; signed 32-bit keys end with a different value.
  std::vector<std::uint8_t> end(kl, 0xFF);
  w.add(kEndRecord, end.data());
  std::uint32_t root = w.finish();
  // The root's position is known only after finish, so the header is encoded last, over the blank
  // page reserved at the front.
  encode_index_header_page({root, 0, es, static_cast<std::uint16_t>(unique), page_capacity_for(es)}, sink.file.data());
  return sink.file;
}

// Gives the keys the build should collect, one per row, deleted rows included, numbered from 1.
// Names are padded with blanks or cut to 10 bytes; with kl 11 the last byte is the zero that ends
// an expression key, with kl 10 there is none.
std::vector<IndexEntryImage> name_model(const std::vector<Row>& rows, std::uint16_t kl) {
  std::vector<IndexEntryImage> m;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::uint8_t> k(kl, ' ');
    std::memcpy(k.data(), rows[i].name.data(), std::min<std::size_t>(rows[i].name.size(), 10));
    if (kl == 11) k[10] = 0;
    m.push_back({static_cast<std::uint32_t>(i + 1), k});
  }
  return m;
}

// The same seed gives the same rows, so a failure can be repeated. Multiplying by 7919 scatters
// the names without merging any: it shares no factor with 100000, so different v below 100000 stay
// different. For example, v = 13 gives 102947, cut to 2947, hence "K2947". About one row in five
// is deleted, which must not change the index.
std::vector<Row> random_rows(std::size_t n, unsigned seed, int distinct = 1000) {
  std::mt19937 rng(seed);
  std::vector<Row> rows(n);
  for (auto& r : rows) {
    int v = static_cast<int>(rng() % distinct);
    r.name = "K" + std::to_string(v * 7919 % 100000);
    r.city = std::string(1, static_cast<char>('A' + rng() % 26));
    r.n = static_cast<std::int32_t>(rng() % 2000) - 1000;
    r.deleted = rng() % 5 == 0;
  }
  return rows;
}

class IndexBuild : public IndexTest {
 protected:
  void TearDown() override {
    // Strategy and cap stay in force for later builds, so they are reset here, or one test would
    // decide how the next one builds.
    index_build_force_strategy(BuildStrategy::kChoose);
    index_build_memory_cap(0);
    IndexTest::TearDown();
  }
};

TEST_F(IndexBuild, EmptyTableGivesHeaderLeafAndRoot) {
  write_test_table({});
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  std::vector<std::uint8_t> f = file_bytes("name.zix");
  // Three pages of 4096 bytes: the header, a leaf at 4096 holding just the end marker, and the
  // root at 8192. Even an empty table gets two levels.
  ASSERT_EQ(f.size(), 12288u);
  EXPECT_EQ(f, expected_file({}, 11, false));
  EXPECT_EQ(ix_get32(f.data() + 8), 8192u);
  EXPECT_EQ(page_count(f.data() + 4096), 1);
  EXPECT_EQ(entry_recno(page_entry(f.data() + 4096, 19, 1), 11), kEndRecord);
}

TEST_F(IndexBuild, UniqueKeepsTheLowestRecordOfEqualKeys) {
  write_test_table({{"A", "", 0}, {"B", "", 0}, {"A", "", 0}});
  use_table(t_.def);
  index_on(1, t_.by_name, t_.def);
  auto e = checked_entries("name.zix");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].recno, 1u);
  EXPECT_EQ(e[1].recno, 2u);
  // The header keeps the unique flag at offset 20h; a rebuild relies on it.
  EXPECT_EQ(file_bytes("name.zix")[0x20], 1);
  // Not unique: equal keys in record order.
  index_on(0, t_.by_name, t_.def);
  e = checked_entries("name.zix");
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].recno, 1u);
  EXPECT_EQ(e[1].recno, 3u);
  EXPECT_EQ(e[2].recno, 2u);
  // unique_on decides when the argument is not 1.
  settings.unique_on = 1;
  index_on(0, t_.by_name, t_.def);
  EXPECT_EQ(checked_entries("name.zix").size(), 2u);
}

TEST_F(IndexBuild, CharacterKeysByRawCodePage437Bytes) {
  // a (61h), B (42h), \x84 = small a-umlaut, \x8e = capital A-umlaut, \xe1 = sharp s
  write_test_table({{"a", "", 0}, {"\x8e", "", 0}, {"B", "", 0}, {"\x84", "", 0}, {"\xe1", "", 0}, {"B", "", 0}});
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  std::vector<std::uint32_t> order;
  for (auto& e : checked_entries("name.zix")) order.push_back(e.recno);
  // 42h (records 3 and 6), 61h (1), 84h (4), 8Eh (2), E1h (5). Comparing as signed characters
  // would put the bytes from 80h up first.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{3, 6, 1, 4, 2, 5}));
}

TEST_F(IndexBuild, SettingsAndCurrentTableAreRestored) {
  write_test_table({{"B", "", 0, true}, {"A", "", 0}});
  use_table(t_.def);
  // With deleted_on set, record 1 would be hidden from the scan, so the build has to switch the
  // setting off for its own pass and put it back afterwards.
  settings.deleted_on = 1;
  TableDef* before = settings.current_table;
  index_on(0, t_.by_name, t_.def);
  EXPECT_EQ(settings.deleted_on, 1);
  EXPECT_EQ(settings.current_table, before);
  EXPECT_EQ(checked_entries("name.zix").size(), 2u) << "deleted records are indexed";
}

TEST_F(IndexBuild, SizeBoundariesByteForByte) {
  // Entry size 19: capacity 213.  Entries counted with the end marker.
  const std::uint32_t cap = 213;
  // The totals sit on the edges of pages and levels. 213 entries fill one leaf and 214 need a
  // second; 213 * 213 = 45369 fill 213 leaves under one full root, and one more entry calls for
  // another branch level.
  for (std::uint32_t total : {1u, 2u, cap - 1, cap, cap + 1, 2 * cap, cap * cap, cap * cap + 1}) {
    // The end marker counts as an entry, so the table gets one row less; a total of 1 means an
    // empty table.
    std::vector<Row> rows = random_rows(total - 1, total, 50000);
    write_test_table(rows);
    use_table(t_.def);
    index_on(0, t_.by_name, t_.def);
    close_table(t_.def);
    std::vector<std::uint8_t> f = file_bytes("name.zix");
    ASSERT_TRUE(f == expected_file(name_model(rows, 11), 11, false)) << "entries " << total;
    IndexCheckResult r = check_index_bytes(f.data(), f.size(), 4);
    ASSERT_TRUE(r.ok) << total;
    EXPECT_EQ(r.entries, total);
  }
}

TEST_F(IndexBuild, EveryStrategyWritesTheSameFile) {
  std::vector<Row> rows = random_rows(5000, 7);
  write_test_table(rows);
  use_table(t_.def);
  std::vector<std::uint8_t> expect = expected_file(name_model(rows, 10), 10, false);
  std::vector<std::uint8_t> expect_unique = expected_file(name_model(rows, 10), 10, true);
  struct Case {
    BuildStrategy s;
    std::uint32_t cap;
    bool many_runs;
  } cases[] = {{BuildStrategy::kChoose, 0, false},
               {BuildStrategy::kTableInMemory, 0, false},
               {BuildStrategy::kKeysInMemory, 0, false},
               {BuildStrategy::kSortedRuns, 0, false},
               {BuildStrategy::kSortedRuns, 3000, true}};  // 64-item batches: merge passes
  for (const Case& c : cases) {
    for (int unique = 0; unique <= 1; ++unique) {
      index_build_force_strategy(c.s);
      index_build_memory_cap(c.cap);
      index_on(static_cast<std::int16_t>(unique), t_.by_name_single, t_.def);
      std::vector<std::uint8_t> f = file_bytes("single.zix");
      // On a mismatch, the entry counts and first entries are printed, as a failed comparison of
      // whole files would not show where they part.
      if (f != (unique ? expect_unique : expect)) {
        auto a = index_entries(f.data(), f.size());
        const auto& x = unique ? expect_unique : expect;
        auto b = index_entries(x.data(), x.size());
        ADD_FAILURE() << a.size() << " vs " << b.size() << " first " << (a.empty() ? 0 : a[0].recno) << " "
                      << std::string(a[0].key.begin(), a[0].key.end()) << " / " << b[0].recno << " "
                      << std::string(b[0].key.begin(), b[0].key.end());
      }
      EXPECT_TRUE(f == (unique ? expect_unique : expect))
          << "strategy " << int(c.s) << " unique " << unique << " did " << int(last_build_report().strategy);
      // 5000 keys in batches of 64 make about 79 runs, more than one merge takes, so at least one
      // intermediate pass must happen.
      if (c.many_runs) {
        EXPECT_GT(last_build_report().runs, 50u);
        EXPECT_GE(last_build_report().merge_passes, 1u);
      }
    }
  }
  // field_cursor named as the descriptor's next_key, as translated programs do.
  IndexDescriptor named = t_.by_name_single;
  // The cap of 3000 bytes from the last case still holds here, so these builds also work with very
  // little memory.
  named.next_key = field_cursor;
  for (BuildStrategy s : {BuildStrategy::kKeysInMemory, BuildStrategy::kSortedRuns}) {
    index_build_force_strategy(s);
    index_on(0, named, t_.def);
    EXPECT_TRUE(file_bytes("single.zix") == expect) << "next_key = field_cursor, strategy " << int(s);
  }
  // The expression key (11 bytes with its zero) through next_key.
  index_build_force_strategy(BuildStrategy::kSortedRuns);
  index_on(0, t_.by_name, t_.def);
  EXPECT_TRUE(file_bytes("name.zix") == expected_file(name_model(rows, 11), 11, false));
  EXPECT_GT(last_build_report().runs, 0u);
}

// The shapes memory gives a build of character keys when not all of them fit
// whole: each distinct key held once; keys stored without their common
// blank end (in one batch sorted in pieces, or in batches as run files);
// a later key longer than the first ones taken whole.  Each writes the file
// the plain sort gives, unique or not.
TEST_F(IndexBuild, MemoryShapesWriteTheSameFile) {
  // Short names have at most 5 characters, so their keys share a blank end. From row long_from on,
  // names such as "ZQXWVUTS7999" are cut to "ZQXWVUTS79" and fill the whole field, leaving no
  // common end; SIZE_MAX means no such rows.
  auto names = [](std::size_t n, int distinct, std::size_t long_from) {
    std::vector<Row> rows(n);
    std::mt19937 rng(11);
    for (std::size_t i = 0; i < n; ++i) {
      int v = static_cast<int>(rng() % distinct);
      rows[i].name = (i >= long_from ? "ZQXWVUTS" : "N") + std::to_string(v);
    }
    return rows;
  };
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::uint32_t cap;
    bool groups, narrow, runs;
    std::uint32_t pieces;  // at least
  } cases[] = {
      {"few distinct keys, each held once", names(20000, 300, SIZE_MAX), 300000, true, false, false, 0},
      {"narrow keys in pieces", names(20000, 8000, SIZE_MAX), 600000, false, true, false, 2},
      {"narrow keys in run files", names(20000, 8000, SIZE_MAX), 300000, false, true, true, 0},
      {"a longer key later", names(20000, 8000, 15000), 600000, false, true, true, 0},
  };
  for (Case& c : cases) {
    write_test_table(c.rows);
    use_table(t_.def);
    for (int unique = 0; unique <= 1; ++unique) {
      // Only the cap is set, not a strategy, so the build itself picks the shape that the report
      // is then checked for. Changing a cap or row count can move a case to another shape while
      // the file stays right.
      index_build_memory_cap(c.cap);
      index_on(static_cast<std::int16_t>(unique), t_.by_name, t_.def);
      const BuildReport r = last_build_report();
      EXPECT_TRUE(file_bytes("name.zix") == expected_file(name_model(c.rows, 11), 11, unique == 1))
          << c.what << ", unique " << unique;
      EXPECT_EQ(r.groups != 0, c.groups) << c.what << ": groups " << r.groups << " key bytes " << r.key_bytes
                                         << " runs " << r.runs << " pieces " << r.pieces;
      EXPECT_EQ(r.key_bytes != 0, c.narrow) << c.what;
      EXPECT_EQ(r.runs != 0, c.runs) << c.what;
      EXPECT_GE(r.pieces, c.pieces) << c.what;
    }
    close_table(t_.def);
  }
}

// A single-field key is grouped where the records lie in the table's cache:
// a record changed there and not yet written is indexed with its new value;
// too many distinct keys fall back to the table read whole.
TEST_F(IndexBuild, SingleFieldKeysComeFromTheCachedRecords) {
  for (int distinct : {300, 50000}) {
    std::vector<Row> rows = random_rows(5000, 5, distinct);
    write_test_table(rows);
    use_table(t_.def);
    // Record 7 is changed in the cache only, and rows[6] is its model. "AAAA" sorts before the "K"
    // names, so a stale value read from disk would shift the entries from the first one on.
    go_record(t_.def, 7);
    replace_name("AAAA");
    rows[6].name = "AAAA";
    index_on(0, t_.by_name_single, t_.def);
    EXPECT_TRUE(file_bytes("single.zix") == expected_file(name_model(rows, 10), 10, false)) << distinct;
    // With 300 possible names the 5000 rows repeat enough to be grouped; with 50000 most names
    // differ and grouping is given up.
    EXPECT_EQ(last_build_report().groups != 0, distinct == 300) << distinct;
    EXPECT_EQ(recno_of(&t_.def), 7u) << "the build leaves the record pointer where it was";
    close_table(t_.def);
  }
}

// A next_key that hands more keys than the table has records: the keys past
// the room of one batch go through a run file inside the build's block.
std::uint32_t extra_next = 0;
// Hands out 600 keys for a table of 300 records, then a default NextKey to end the scan. Keys fall
// as record numbers rise: record 1 gets K000000600, record 600 K000000001. Each is 10 characters
// plus the zero, hence length 11. The key buffer is overwritten on each call, so a caller must
// take the key before asking for the next.
NextKey twice_next_key(IndexDescriptor& index) {
  if (extra_next >= 2 * 300) return NextKey{};
  std::uint32_t r = ++extra_next;
  std::snprintf(reinterpret_cast<char*>(index.key_buffer), 12, "K%09u", 2 * 300 + 1 - r);
  return NextKey{false, r, index.key_buffer, 11};
}
TEST_F(IndexBuild, MoreKeysThanRecordsStayInsideTheBuildsMemory) {
  write_test_table(random_rows(300, 9));
  use_table(t_.def);
  IndexDescriptor d = t_.by_name;
  d.next_key = twice_next_key;
  for (BuildStrategy s : {BuildStrategy::kChoose, BuildStrategy::kKeysInMemory}) {
    // The counter lives outside the function and stays at 600 after a build; without the reset the
    // second build would get no keys.
    extra_next = 0;
    index_build_force_strategy(s);
    index_on(0, d, t_.def);
    auto e = checked_entries("name.zix");
    ASSERT_EQ(e.size(), 2u * 300);
    EXPECT_EQ(e[0].recno, 600u);  // keys descend with the record number
    EXPECT_GT(last_build_report().runs, 0u);
  }
}

TEST_F(IndexBuild, NumericKeysInNumericOrder) {
  write_test_table({{"", "", 5}, {"", "", -3}, {"", "", 100000}, {"", "", -70000}, {"", "", 0}});
  use_table(t_.def);
  index_on(0, t_.by_n, t_.def);
  auto e = checked_entries("num.zix", kKeySigned32);
  std::vector<std::uint32_t> order;
  for (auto& x : e) order.push_back(x.recno);
  // By value: -70000, -3, 0, 5, 100000. Comparing the bytes as unsigned numbers would put the two
  // negative keys last.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{4, 2, 5, 1, 3}));
  std::vector<std::uint8_t> f = file_bytes("num.zix");
  const std::uint8_t* leaf = f.data() + 4096;
  const std::uint8_t* end = page_entry(leaf, 12, page_count(leaf));
  // The marker must be the highest signed value: four FFh bytes would read as -1 and sort before
  // 0. The key starts 4 bytes into the 12-byte entry.
  EXPECT_EQ(ix_get32(end + 4), 0x7FFFFFFFu) << "end marker of signed 32-bit keys";
}

TEST_F(IndexBuild, FileNameGetsTheDefaultExtension) {
  write_test_table({{"A", "X", 0}});
  use_table(t_.def);
  index_on(0, t_.by_city, t_.def);  // "city"
  EXPECT_EQ(file_bytes("city.zix").size(), 12288u);
  // The name ends at the first blank, and an extension already given is kept, so the file is
  // other.idx.
  set_index_name("other.idx rest", t_.by_city);
  index_on(0, t_.by_city, t_.def);
  EXPECT_EQ(file_bytes("other.idx").size(), 12288u);
}

TEST_F(IndexBuild, KeyTypeThatCannotBeIndexedIsRefusedBeforeAnyFile) {
  write_test_table({{"A", "X", 0}});
  use_table(t_.def);
  close_table(t_.def);
  ProcessEndCapture end;
  for (std::uint16_t type : {6, 7, 3, 13}) {
    t_.by_n.key_type = type;
    // A refused key ends the program through the runtime error path, so the build runs inside the
    // capture, which returns true when that end was reached and keeps the error number.
    EXPECT_TRUE(end.run([&] {
      use_table(t_.def);
      index_on(0, t_.by_n, t_.def);
    })) << type;
    EXPECT_EQ(end.error(), kErrorBadIndexKey);
  }
  t_.by_n.key_type = kKeyCharacter;
  // Here the type is a valid one and only the length is at fault, so the length check is tested by
  // itself.
  t_.by_n.key_length = 121;
  EXPECT_TRUE(end.run([&] {
    use_table(t_.def);
    index_on(0, t_.by_n, t_.def);
  }));
  EXPECT_EQ(end.error(), kErrorBadIndexKey);
  // Checked after the refused builds, this shows that none of them got as far as creating the
  // index file.
  EXPECT_TRUE(file_bytes("num.zix").empty());
}

}  // namespace
}  // namespace zam::testing
