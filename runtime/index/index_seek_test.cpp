// SEEK against a brute-force scan of the model, under EXACT, NEAR and
// DELETED; the string comparison's cases; navigation edges and the errors
// of opening and ordering.
#include "runtime/index/index_seek.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_navigation.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_test_env.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::testing {
namespace {

int cmp(const char* s, const char* k, std::uint16_t len) {
  return seek_compare(reinterpret_cast<const std::uint8_t*>(s), reinterpret_cast<const std::uint8_t*>(k), len);
}

TEST(SeekCompare, Cases) {
  struct Case {
    const char* s;
    const char* k;
    int exact_off, exact_on;
  } cases[] = {
      {"MEI", "MEIER     ", 0, -1},        // a prefix: equal only without EXACT
      {"MEIER", "MEIER     ", 0, 0},       // blanks after it
      {"MEIER", "MEIER\0    ", 0, 0},      // the key's zero byte
      {"MEIER   ", "MEIER     ", 0, 0},    // trailing blanks of the search
      {"MEIER     XY", "MEIER     ", 1, 1},  // longer, not blanks
      {"MEIER       ", "MEIER     ", 0, 0},  // longer by blanks
      {"MEIES", "MEIER     ", 1, 1},
      {"MEIE", "MEIER     ", 0, -1},
      {"ABC", "ABD       ", -1, -1},
      {"", "ANY       ", 0, -1},
      {"\x8e", "A         ", 1, 1},         // code page 437 bytes above ASCII
  };
  for (const Case& c : cases) {
    settings.exact_on = 0;
    EXPECT_EQ(cmp(c.s, c.k, 10) < 0 ? -1 : cmp(c.s, c.k, 10) > 0 ? 1 : 0, c.exact_off) << c.s;
    settings.exact_on = 1;
    EXPECT_EQ(cmp(c.s, c.k, 10) < 0 ? -1 : cmp(c.s, c.k, 10) > 0 ? 1 : 0, c.exact_on) << c.s << " exact";
  }
  settings.exact_on = 0;
}

class IndexSeek : public IndexTest {};

TEST_F(IndexSeek, AgreesWithABruteForceScan) {
  std::mt19937 rng(99);
  std::vector<Row> rows;
  static const char* stems[] = {"ME", "MEIER", "MEYER", "MUELLER", "ABT", "ZZ", "SCH", "SCHMI"};
  for (int i = 0; i < 3000; ++i) {
    std::string n = stems[rng() % 8];
    if (rng() % 2) n += std::to_string(rng() % 30);
    rows.push_back({n.substr(0, 10), "", 0, rng() % 4 == 0});
  }
  write_test_table(rows);
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  set_index(t_.by_name, t_.def);
  // The model: entries (key, recno) in order.
  std::vector<std::pair<std::string, std::uint32_t>> order;
  for (std::uint32_t i = 0; i < rows.size(); ++i) {
    std::string k(10, ' ');
    k.replace(0, rows[i].name.size(), rows[i].name);
    k.push_back('\0');
    order.push_back({k, i + 1});
  }
  std::sort(order.begin(), order.end());
  std::vector<std::string> searches = {"ME", "MEIER", "MEIER5", "MEIER50", "MEYER1", "M", "A", "ZZ", "ZZZ",
                                       "SCH", "SCHMI2", "MEIER     ", "MEIER      X", "", "B", "\x9a"};
  for (int i = 0; i < 100; ++i) searches.push_back(rows[rng() % rows.size()].name.substr(0, 1 + rng() % 10));
  for (int exact = 0; exact <= 1; ++exact)
    for (int near = 0; near <= 1; ++near)
      for (int del = 0; del <= 1; ++del)
        for (const std::string& s : searches) {
          settings.exact_on = static_cast<std::uint16_t>(exact);
          settings.near_on = static_cast<std::int16_t>(near);
          settings.deleted_on = static_cast<std::uint16_t>(del);
          const char* sp = s.c_str();
          auto c = [&](const std::string& key) { return cmp(sp, key.c_str(), 11); };
          std::size_t cand = 0;
          while (cand < order.size() && c(order[cand].first) > 0) ++cand;
          std::uint32_t want = kNoRecord;
          std::uint16_t found = 0;
          if (cand < order.size() && c(order[cand].first) == 0) {
            std::size_t v = cand;
            if (del)
              while (v < order.size() && rows[order[v].second - 1].deleted) ++v;
            if (v < order.size() && c(order[v].first) == 0) {
              want = order[v].second;
              found = 1;
            } else if (near && v < order.size()) {
              want = order[v].second;
            }
          } else if (near && cand < order.size()) {
            want = order[cand].second;
          }
          seek(seek_compare, 4, sp, t_.def);
          ASSERT_EQ(settings.found_flag, found) << "'" << s << "' exact " << exact << " near " << near << " del " << del;
          ASSERT_EQ(t_.def.work_area->recno, want) << "'" << s << "' exact " << exact << " near " << near << " del " << del;
          // After SEEK the next SKIP continues in key order.
          if (want != kNoRecord) {
            std::size_t at = 0;
            while (order[at].second != want) ++at;
            settings.deleted_on = 0;
            skip_records(t_.def, 1);
            std::uint32_t next = at + 1 < order.size() ? order[at + 1].second : kNoRecord;
            ASSERT_EQ(t_.def.work_area->recno, next) << "skip after seek '" << s << "'";
          }
        }
  settings.exact_on = 0;
  settings.near_on = 0;
  settings.deleted_on = 0;
}

TEST_F(IndexSeek, NeedsAControllingIndex) {
  write_test_table({{"A", "", 0}});
  use_table(t_.def);
  ProcessEndCapture end;
  EXPECT_TRUE(end.run([&] { seek(seek_compare, 4, "A", t_.def); }));
  EXPECT_EQ(end.error(), 287);
}

TEST_F(IndexSeek, NavigationEdges) {
  write_test_table({{"B", "", 0}, {"A", "", 0}, {"C", "", 0}});
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  set_index(t_.by_name, t_.def);
  go_top(t_.def);
  EXPECT_EQ(recno_of(&t_.def), 2u);
  skip_records(t_.def, -1);
  EXPECT_EQ(recno_of(&t_.def), 2u);
  EXPECT_EQ(bof_of(&t_.def), 1);
  go_bottom(t_.def);
  EXPECT_EQ(recno_of(&t_.def), 3u);
  skip_records(t_.def, 1);
  EXPECT_EQ(eof(&t_.def), 1);
  // GO loses the position; SKIP finds it again from the record.
  go_record(t_.def, 1);
  skip_records(t_.def, 1);
  EXPECT_EQ(recno_of(&t_.def), 3u);
  go_record(t_.def, 3);
  skip_records(t_.def, -2);
  EXPECT_EQ(recno_of(&t_.def), 2u);
  skip_records(t_.def, 5);
  EXPECT_EQ(eof(&t_.def), 1);
  // Only the end marker: top and bottom give end of file.
  close_table(t_.def);
  write_test_table({});
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  set_index(t_.by_name, t_.def);
  WorkArea& a = *t_.def.work_area;
  EXPECT_EQ(index_go_top(a), kNoRecord);
  EXPECT_EQ(index_go_bottom(a), kNoRecord);
}

TEST_F(IndexSeek, OpenAndOrderErrors) {
  write_test_table({{"A", "X", 1}});
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  index_on(0, t_.by_city, t_.def);
  std::vector<IndexDescriptor> eight(8, t_.by_name);
  for (int i = 0; i < 8; ++i) {
    set_index_name(("i" + std::to_string(i) + ".zix").c_str(), eight[i]);
    index_on(0, eight[i], t_.def);
  }
  close_table(t_.def);
  ProcessEndCapture end;
  // Eight indexes: the eighth is refused, the seven stay.
  EXPECT_TRUE(end.run([&] {
    use_table(t_.def);
    for (int i = 0; i < 7; ++i) set_index(eight[i], t_.def);
    EXPECT_EQ(t_.def.work_area->index_count, 7);
    set_index(eight[7], t_.def);
  }));
  EXPECT_EQ(end.error(), 280);
  EXPECT_TRUE(end.run([&] {
    use_table(t_.def);
    set_index(t_.by_name, t_.def);
    set_order(t_.def, 2);
  }));
  EXPECT_EQ(end.error(), 279);
  EXPECT_TRUE(end.run([&] {
    use_table(t_.def);
    set_index(t_.by_name, t_.def);
    set_order_to(t_.by_city, t_.def);
  }));
  EXPECT_EQ(end.error(), 283);
  set_index_name("missing.zix", t_.by_n);
  EXPECT_TRUE(end.run([&] {
    use_table(t_.def);
    set_index(t_.by_n, t_.def);
  }));
  EXPECT_EQ(end.error(), 281);
  // "city" is found as city.zix; set_order_to picks it.
  use_table(t_.def);
  set_index(t_.by_name, t_.def);
  set_index(t_.by_city, t_.def);
  set_order_to(t_.by_name, t_.def);
  EXPECT_EQ(t_.def.work_area->order, 1);
  close_indexes(t_.def);
  EXPECT_EQ(t_.by_name.icb, nullptr);
  EXPECT_EQ(t_.def.work_area->index_count, 0);
}

}  // namespace
}  // namespace zam::testing
