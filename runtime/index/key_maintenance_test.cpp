// Key maintenance against an in-memory model: long random sequences of
// appends, key changes and deletes, with every index file checked and
// compared with the model after each step, and navigation in key order
// compared with the model's order.
#include "runtime/index/key_maintenance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_control_block.hpp"
#include "runtime/index/index_format.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_test_env.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::testing {
namespace {

// A key of 100 bytes (the name, then zeros): capacity 36, so a few hundred
// records already make a three-level tree with many splits.
std::uint8_t wide_buf[104];
void wide_key(std::uint8_t* k) {
  fetch_fields({&test_table->name});
  std::memset(k, 0, 100);
  std::memcpy(k, test_table->name.value, 10);
}

struct Model {
  std::vector<Row> rows;
  std::vector<std::vector<std::uint8_t>> name_keys() const {
    std::vector<std::vector<std::uint8_t>> v;
    for (const Row& r : rows) {
      std::vector<std::uint8_t> k(11, ' ');
      std::memcpy(k.data(), r.name.data(), std::min<std::size_t>(10, r.name.size()));
      k[10] = 0;
      v.push_back(k);
    }
    return v;
  }
  std::vector<std::uint8_t> city_key(const Row& r) const {
    std::vector<std::uint8_t> k(6, ' ');
    std::memcpy(k.data(), r.city.data(), std::min<std::size_t>(6, r.city.size()));
    return k;
  }
  // Expected (recno) order of an index given its keys; unique keeps the
  // lowest record of equal keys... among those the index holds.
  static std::vector<std::uint32_t> order(const std::vector<std::vector<std::uint8_t>>& keys) {
    std::vector<std::uint32_t> r(keys.size());
    for (std::uint32_t i = 0; i < r.size(); ++i) r[i] = i + 1;
    std::stable_sort(r.begin(), r.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a - 1] < keys[b - 1]; });
    return r;
  }
};

std::string random_name(std::mt19937& rng) {
  static const char* stems[] = {"MEIER", "MUELLER", "SCHMIDT", "ABEL", "ZANDER", "\x8e" "RGER", "BAUER", "KOCH"};
  std::string s = stems[rng() % 8];
  s += std::to_string(rng() % 40);
  return s.substr(0, 10);
}

class KeyMaintenance : public IndexTest {
 protected:
  IndexDescriptor wide;
  void SetUp() override {
    IndexTest::SetUp();
    wide.key_type = kKeyCharacter;
    wide.key_length = 100;
    wide.key_buffer = wide_buf;
    wide.compute_key = wide_key;
    std::strcpy(wide.file_name, "wide.zix");
  }

  void check_against(const Model& m, bool check_walk) {
    go_record(t_.def, 1);  // flushes the record
    flush_indexes(t_.def);
    auto names = m.name_keys();
    std::vector<std::uint32_t> want = Model::order(names);
    auto got = checked_entries("name.zix");
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i].recno, want[i]) << "name position " << i;
      ASSERT_EQ(got[i].key, names[want[i] - 1]);
    }
    auto wide_got = checked_entries("wide.zix");
    ASSERT_EQ(wide_got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(wide_got[i].recno, want[i]) << "wide position " << i;
    std::vector<std::vector<std::uint8_t>> cities;
    for (const Row& r : m.rows) cities.push_back(m.city_key(r));
    std::vector<std::uint32_t> want_city = Model::order(cities);
    auto city_got = checked_entries("city.zix");
    ASSERT_EQ(city_got.size(), want_city.size());
    for (std::size_t i = 0; i < want_city.size(); ++i) ASSERT_EQ(city_got[i].recno, want_city[i]);
    if (!check_walk) return;
    set_order(t_.def, 1);
    // GO TOP / SKIP in name order, with and without SET DELETED.
    for (int del = 0; del <= 1; ++del) {
      settings.deleted_on = static_cast<std::uint16_t>(del);
      std::vector<std::uint32_t> expect;
      for (std::uint32_t r : want)
        if (!del || !m.rows[r - 1].deleted) expect.push_back(r);
      std::vector<std::uint32_t> seen;
      go_top(t_.def);
      while (!eof(&t_.def) && seen.size() <= expect.size()) {
        seen.push_back(recno_of(&t_.def));
        skip_records(t_.def, 1);
      }
      ASSERT_EQ(seen, expect) << "forward walk, deleted_on " << del;
      seen.clear();
      go_bottom(t_.def);
      while (!eof(&t_.def) && seen.size() <= expect.size()) {
        seen.push_back(recno_of(&t_.def));
        skip_records(t_.def, -1);
        if (bof_of(&t_.def)) break;
      }
      std::reverse(seen.begin(), seen.end());
      ASSERT_EQ(seen, expect) << "backward walk, deleted_on " << del;
    }
    settings.deleted_on = 0;
  }
};

TEST_F(KeyMaintenance, RandomAppendsChangesAndDeletesFollowTheModel) {
  std::mt19937 rng(4711);
  Model m;
  for (int i = 0; i < 20; ++i) m.rows.push_back({random_name(rng), std::to_string(rng() % 9), 0});
  write_test_table(m.rows);
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  index_on(0, wide, t_.def);
  index_on(0, t_.by_city, t_.def);
  set_index(t_.by_name, t_.def);
  set_index(wide, t_.def);
  set_index(t_.by_city, t_.def);
  set_order(t_.def, 1);
  for (int step = 0; step < 600; ++step) {
    int op = static_cast<int>(rng() % 10);
    if (op < 4) {
      append_blank(t_.def);
      Row r{random_name(rng), std::to_string(rng() % 9), 0};
      replace_name(r.name);
      replace_city(r.city);
      m.rows.push_back(r);
    } else if (op < 8) {
      std::uint32_t rec = 1 + rng() % m.rows.size();
      go_record(t_.def, rec);
      if (op == 7) {
        // Walk to it in key order first, so the controlling index holds a
        // position when the key changes.
        set_order(t_.def, static_cast<std::int16_t>(1 + rng() % 3));
        go_record(t_.def, rec);
        skip_records(t_.def, 0);
      }
      std::string nm = random_name(rng);
      replace_name(nm);
      m.rows[rec - 1].name = nm;
      if (rng() % 2) {
        std::string c = std::to_string(rng() % 9);
        replace_city(c);
        m.rows[rec - 1].city = c;
      }
    } else {
      std::uint32_t rec = 1 + rng() % m.rows.size();
      go_record(t_.def, rec);
      if (m.rows[rec - 1].deleted) recall_record(t_.def);
      else delete_record(t_.def);
      m.rows[rec - 1].deleted = !m.rows[rec - 1].deleted;
    }
    if (step % 3 == 0) set_order(t_.def, 1);
    ASSERT_NO_FATAL_FAILURE(check_against(m, step % 25 == 0)) << "step " << step;
  }
  set_order(t_.def, 1);
  ASSERT_NO_FATAL_FAILURE(check_against(m, true));
  // Rebuilding gives the same entries.
  reindex(t_.def);
  ASSERT_NO_FATAL_FAILURE(check_against(m, true));
}

TEST_F(KeyMaintenance, AppendsGrowTheTreeByRootSplits) {
  write_test_table({});
  use_table(t_.def);
  index_on(0, wide, t_.def);
  set_index(wide, t_.def);
  std::uint32_t levels = 2;
  for (int i = 0; i < 700; ++i) {
    append_blank(t_.def);
    char nm[16];
    std::snprintf(nm, sizeof nm, "R%05d", i % 2 ? i : 1400 - i);
    replace_name(nm);
    if (i % 50 == 49) {
      go_record(t_.def, 1);
      flush_indexes(t_.def);
      std::vector<std::uint8_t> f = file_bytes("wide.zix");
      IndexCheckResult r = check_index_bytes(f.data(), f.size(), 4);
      ASSERT_TRUE(r.ok) << i << ": " << r.problems.front();
      ASSERT_EQ(r.entries, static_cast<std::uint32_t>(i + 2));
      ASSERT_GE(r.levels, levels);
      levels = r.levels;
      // A root made by a split carries FFFFFFFFh in its bytes 4-7.
      std::uint32_t root = ix_get32(f.data() + 8);
      if (levels > 2) {
        EXPECT_EQ(ix_get32(f.data() + root + 4), 0xFFFFFFFFu);
      }
    }
  }
  EXPECT_GE(levels, 3u);
  go_top(t_.def);
  std::uint32_t n = 0;
  std::string last;
  while (!eof(&t_.def)) {
    fetch_fields({&t_.name});
    ASSERT_LT(last, std::string(t_.name.value));
    last = t_.name.value;
    ++n;
    skip_records(t_.def, 1);
  }
  EXPECT_EQ(n, 700u);
}

TEST_F(KeyMaintenance, ChangingAFieldOutsideEveryKeyLeavesTheFilesAlone) {
  write_test_table({{"B", "X", 1}, {"A", "Y", 2}});
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  set_index(t_.by_name, t_.def);
  std::vector<std::uint8_t> before = file_bytes("name.zix");
  go_record(t_.def, 1);
  fetch_fields({&t_.n});
  before_change(t_.def);
  t_.n.value = 77;
  store_field(t_.n);
  go_record(t_.def, 2);
  close_indexes(t_.def);
  EXPECT_EQ(file_bytes("name.zix"), before);
}

TEST_F(KeyMaintenance, UniqueIndexTakesNoSecondRecordOfAKey) {
  write_test_table({{"A", "", 0}, {"B", "", 0}, {"C", "", 0}});
  use_table(t_.def);
  index_on(1, t_.by_name, t_.def);
  set_index(t_.by_name, t_.def);
  go_record(t_.def, 3);
  replace_name("A");  // A is record 1's: record 3's entry goes, none comes
  go_record(t_.def, 1);
  flush_indexes(t_.def);
  auto e = checked_entries("name.zix");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].recno, 1u);
  EXPECT_EQ(e[1].recno, 2u);
  // A new key that nobody has goes in.
  go_record(t_.def, 3);
  replace_name("D");
  go_record(t_.def, 1);
  flush_indexes(t_.def);
  EXPECT_EQ(checked_entries("name.zix").size(), 3u);
}

TEST_F(KeyMaintenance, GreatestKeyGoesBeforeTheEndMarker) {
  write_test_table({{"B", "", 0}, {"C", "", 0}, {"D", "", 0}});
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  set_index(t_.by_name, t_.def);
  go_record(t_.def, 1);
  replace_name("ZZZ");
  go_bottom(t_.def);
  EXPECT_EQ(recno_of(&t_.def), 1u);
  go_top(t_.def);
  EXPECT_EQ(recno_of(&t_.def), 2u);
  flush_indexes(t_.def);
  auto e = checked_entries("name.zix");
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e.back().recno, 1u);
}

TEST_F(KeyMaintenance, EmptyLeafIsPassedOver) {
  // Enough records for several leaves of the wide index, then every record
  // of the second leaf changed to a key beyond all others.
  std::vector<Row> rows;
  for (int i = 0; i < 120; ++i) rows.push_back({"N" + std::to_string(1000 + i), "", 0});
  write_test_table(rows);
  use_table(t_.def);
  index_on(0, wide, t_.def);
  set_index(wide, t_.def);
  // Leaf 2 holds entries 37..72 (capacity 36).
  for (int r = 37; r <= 72; ++r) {
    go_record(t_.def, static_cast<std::uint32_t>(r));
    replace_name("Z" + std::to_string(r));
  }
  go_record(t_.def, 1);
  flush_indexes(t_.def);
  std::vector<std::uint8_t> f = file_bytes("wide.zix");
  EXPECT_EQ(page_count(f.data() + 2 * 4096), 0) << "the second leaf is empty";
  std::vector<std::uint32_t> seen;
  go_top(t_.def);
  while (!eof(&t_.def)) {
    seen.push_back(recno_of(&t_.def));
    skip_records(t_.def, 1);
  }
  ASSERT_EQ(seen.size(), 120u);
  EXPECT_EQ(seen[35], 36u);
  EXPECT_EQ(seen[36], 73u);
  go_record(t_.def, 73);
  skip_records(t_.def, -1);
  EXPECT_EQ(recno_of(&t_.def), 36u) << "backwards over the empty leaf";
}

}  // namespace
}  // namespace zam::testing
