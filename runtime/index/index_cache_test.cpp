// The page cache under memory pressure and faults, key types, the overwrite
// question, REINDEX and PACK.
#include "runtime/index/page_cache.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "runtime/core/arena.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_format.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_seek.hpp"
#include "runtime/index/index_test_env.hpp"
#include "runtime/index/key_type.hpp"
#include "runtime/platform/testing/dos_fault_injection.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/testing/scripted_keys.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/pack_table.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::testing {
namespace {

class IndexCache : public IndexTest {};

// A small arena: the caches of three indexes cannot all stay, so buffers are
// taken back (changed ones written first) all the time.
TEST_F(IndexCache, SmallArenaTakesBuffersBackWithoutLosingChanges) {
  auto previous = install_arena(std::make_unique<Arena>(0x2400, 0x400));  // 144 KB
  {
    std::mt19937 rng(5);
    std::vector<Row> rows;
    for (int i = 0; i < 3000; ++i) rows.push_back({"A" + std::to_string(rng() % 100000), std::to_string(rng() % 999), 0});
    write_test_table(rows);
    use_table(t_.def);
    index_on(0, t_.by_name, t_.def);
    index_on(0, t_.by_city, t_.def);
    set_index(t_.by_name, t_.def);
    set_index(t_.by_city, t_.def);
    for (int i = 0; i < 400; ++i) {
      std::uint32_t r = 1 + rng() % rows.size();
      go_record(t_.def, r);
      rows[r - 1].name = "B" + std::to_string(rng() % 100000);
      replace_name(rows[r - 1].name);
    }
    go_record(t_.def, 1);
    close_table(t_.def);
    auto e = checked_entries("name.zix");
    ASSERT_EQ(e.size(), rows.size());
    std::vector<std::pair<std::string, std::uint32_t>> model;
    for (std::uint32_t i = 0; i < rows.size(); ++i) model.push_back({rows[i].name, i + 1});
    std::sort(model.begin(), model.end(), [](auto& a, auto& b) {
      std::string x = a.first, y = b.first;
      x.resize(10, ' ');
      y.resize(10, ' ');
      return x != y ? x < y : a.second < b.second;
    });
    for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(e[i].recno, model[i].second) << i;
    checked_entries("city.zix");
  }
  install_arena(std::move(previous));
}

TEST_F(IndexCache, CacheBlockTooSmallForAPageIs276) {
  write_test_table({{"A", "", 0}});
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  close_table(t_.def);
  ProcessEndCapture end;
  EXPECT_TRUE(end.run([&] {
    use_table(t_.def);
    settings.cache_paragraphs = 200;  // 3200 bytes
    set_index(t_.by_name, t_.def);
  }));
  EXPECT_EQ(end.error(), 276);
  settings.cache_paragraphs = 1024;
}

TEST_F(IndexCache, ShortWriteOfABufferIs294) {
  write_test_table({{"A", "", 0}, {"B", "", 0}});
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  set_index(t_.by_name, t_.def);
  go_record(t_.def, 1);
  replace_name("C");
  go_record(t_.def, 2);  // the change is in the cache only
  ScopedDosServices<DosFaults> faults;
  faults->short_write(1, 100);
  ProcessEndCapture end;
  EXPECT_TRUE(end.run([&] { flush_indexes(t_.def); }));
  EXPECT_EQ(end.error(), 294);
}

TEST(KeyTypes, OrderAndEndMarkers) {
  auto real = [](double d) {
    std::uint8_t b[8];
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return std::vector<std::uint8_t>(b, b + 8);
  };
  auto le = [](std::uint32_t v, int n) {
    std::vector<std::uint8_t> b(n);
    for (int i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
  };
  auto date = [](int d, int m, int y) { return std::vector<std::uint8_t>{std::uint8_t(d), std::uint8_t(m), std::uint8_t(y & 0xFF), std::uint8_t(y >> 8)}; };
  struct Case {
    std::uint16_t type;
    std::vector<std::uint8_t> lo, hi;
  } cases[] = {
      {kKeyReal, real(-5.5), real(-1)}, {kKeyReal, real(-1), real(0)}, {kKeyReal, real(0.5), real(1e300)},
      {kKeyUnsigned16, le(1, 2), le(0x8000, 2)}, {kKeySigned16, le(0xFFFF, 2), le(1, 2)},
      {kKeyUnsigned32, le(5, 4), le(0x80000000u, 4)}, {kKeySigned32, le(0x80000000u, 4), le(0, 4)},
      {kKeyDate, date(31, 12, 1999), date(1, 1, 2000)}, {kKeyDate, date(2, 3, 2000), date(1, 4, 2000)},
      {kKeyCharacter, {'Z', 'Z'}, {0x8e, 'A'}},  // code page 437 letters above ASCII
  };
  for (const Case& c : cases) {
    std::uint16_t len = static_cast<std::uint16_t>(c.lo.size());
    EXPECT_LT(compare_keys(c.type, c.lo.data(), c.hi.data(), len), 0) << c.type;
    EXPECT_GT(compare_keys(c.type, c.hi.data(), c.lo.data(), len), 0) << c.type;
    EXPECT_LT(key_prefix(c.type, c.lo.data(), len), key_prefix(c.type, c.hi.data(), len)) << c.type;
    std::vector<std::uint8_t> end(len);
    end_marker_key(c.type, len, end.data());
    EXPECT_LT(compare_keys(c.type, c.hi.data(), end.data(), len), 0) << c.type;
  }
  std::vector<std::uint8_t> m0 = real(-0.0), p0 = real(0.0);
  EXPECT_EQ(compare_keys(kKeyReal, m0.data(), p0.data(), 8), 0);
  std::uint8_t e[8];
  end_marker_key(kKeyReal, 8, e);
  const std::uint8_t big[8] = {0x76, 0x3B, 0x77, 0x30, 0xD1, 0x42, 0xEE, 0x7F};
  EXPECT_EQ(std::memcmp(e, big, 8), 0);
  end_marker_key(kKeySigned16, 2, e);
  EXPECT_EQ(ix_get16(e), 0x7FFF);
  EXPECT_FALSE(key_type_valid(6, 8));
  EXPECT_FALSE(key_type_valid(kKeyCharacter, 121));
  EXPECT_FALSE(key_type_valid(kKeyDate, 8));
}

TEST_F(IndexCache, OverwriteQuestionUnderSafety) {
  write_test_table({{"B", "", 0}, {"A", "", 0}});
  use_table(t_.def);
  put_file("name.zix", {'o', 'l', 'd'});
  settings.safety_on = 1;
  {
    ScriptedKeys keys({'N'});  // one per wait, after any flush of typeahead
    index_on(0, t_.by_name, t_.def);
    EXPECT_EQ(file_bytes("name.zix"), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << "N leaves the old file";
    keys.assign({'j'});
    index_on(0, t_.by_name, t_.def);
  }
  EXPECT_EQ(checked_entries("name.zix").size(), 2u) << "J overwrites it";
}

TEST_F(IndexCache, ReindexRebuildsAndKeepsTheOrder) {
  write_test_table({{"B", "Y", 0}, {"A", "Z", 0}, {"C", "X", 0}});
  use_table(t_.def);
  index_on(1, t_.by_name, t_.def);
  index_on(0, t_.by_city, t_.def);
  set_index(t_.by_name, t_.def);
  set_index(t_.by_city, t_.def);
  set_order(t_.def, 2);
  settings.safety_on = 1;  // no question for the table's own indexes
  reindex(t_.def);
  settings.safety_on = 0;
  EXPECT_EQ(t_.def.work_area->index_count, 2);
  EXPECT_EQ(t_.def.work_area->order, 2);
  EXPECT_EQ(recno_of(&t_.def), 3u) << "top in city order";
  EXPECT_EQ(file_bytes("name.zix")[0x20], 1) << "still unique";
  close_table(t_.def);
  // Shared: 314, nothing touched.
  settings.exclusive_on = 0;
  std::vector<std::uint8_t> before = file_bytes("name.zix");
  ProcessEndCapture end;
  EXPECT_TRUE(end.run([&] {
    use_table(t_.def);
    set_index(t_.by_name, t_.def);
    reindex(t_.def);
  }));
  EXPECT_EQ(end.error(), 314);
  EXPECT_EQ(file_bytes("name.zix"), before);
}

TEST_F(IndexCache, PackRebuildsTheOpenIndexes) {
  write_test_table({{"D", "", 0, true}, {"B", "", 0}, {"A", "", 0, true}, {"C", "", 0}});
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  set_index(t_.by_name, t_.def);
  pack_table(t_.def);
  EXPECT_EQ(t_.def.work_area->order, 1);
  go_top(t_.def);
  EXPECT_EQ(recno_of(&t_.def), 1u);  // B
  skip_records(t_.def, 1);
  EXPECT_EQ(recno_of(&t_.def), 2u);  // C
  close_table(t_.def);
  auto e = checked_entries("name.zix");
  ASSERT_EQ(e.size(), 2u);
}

}  // namespace
}  // namespace zam::testing
