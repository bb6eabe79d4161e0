// Damaged index files, made on purpose: every operation that meets the
// damage ends with runtime error 286 (or 282 at opening), never a crash, an
// endless loop or a write outside the file; the checker rejects each.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_format.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_seek.hpp"
#include "runtime/index/index_test_env.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::testing {
namespace {

class DamagedIndex : public IndexTest {
 public:
  std::vector<std::uint8_t> good;
  std::uint32_t root = 0;
  void SetUp() override {
    IndexTest::SetUp();
    std::vector<Row> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back({"K" + std::to_string(100000 + i * 7 % 1000), "", 0});
    write_test_table(rows);
    use_table(t_.def);
    index_on(0, t_.by_name, t_.def);  // capacity 213: five leaves, one root
    close_table(t_.def);
    good = file_bytes("name.zix");
    root = ix_get32(good.data() + 8);
  }
  std::uint8_t* page(std::vector<std::uint8_t>& f, std::uint32_t off) { return f.data() + off; }
  std::uint8_t* root_entry(std::vector<std::uint8_t>& f, int k) { return page_entry(page(f, root), 19, k); }
};

struct Damage {
  const char* what;
  std::function<void(DamagedIndex&, std::vector<std::uint8_t>&)> make;
};

TEST_F(DamagedIndex, EveryOperationEndsWith286) {
  std::vector<Damage> damages = {
      {"child offset past the end", [](DamagedIndex& d, std::vector<std::uint8_t>& f) {
         ix_put32(d.root_entry(f, 2), 0x7FFFF000u);
       }},
      {"child offset not a page boundary", [](DamagedIndex& d, std::vector<std::uint8_t>& f) {
         ix_put32(d.root_entry(f, 2), 4097);
       }},
      {"child is the root itself", [](DamagedIndex& d, std::vector<std::uint8_t>& f) {
         for (int k = 1; k <= page_count(d.page(f, d.root)); ++k) ix_put32(d.root_entry(f, k), d.root);
       }},
      {"child is the header page", [](DamagedIndex& d, std::vector<std::uint8_t>& f) {
         ix_put32(d.root_entry(f, 1), 0);
       }},
      {"count above what a page holds", [](DamagedIndex& d, std::vector<std::uint8_t>& f) {
         set_page_count(d.page(f, 4096), 60000);
         set_page_count(d.page(f, d.root), 60000);
       }},
      {"wrong page types", [](DamagedIndex& d, std::vector<std::uint8_t>& f) {
         for (std::uint32_t off = 4096; off < f.size(); off += 4096) ix_put16(d.page(f, off), 7);
       }},
      {"root offset outside the file", [](DamagedIndex& d, std::vector<std::uint8_t>& f) {
         ix_put32(f.data() + 8, 0x40000000u);
       }},
      {"every child the same leaf", [](DamagedIndex& d, std::vector<std::uint8_t>& f) {
         for (int k = 1; k <= page_count(d.page(f, d.root)); ++k) ix_put32(d.root_entry(f, k), 4096);
       }},
      {"empty root", [](DamagedIndex& d, std::vector<std::uint8_t>& f) { set_page_count(d.page(f, d.root), 0); }},
  };
  std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"go_top + walk", [this] {
         go_top(t_.def);
         for (int i = 0; i < 5000 && !eof(&t_.def); ++i) skip_records(t_.def, 1);
       }},
      {"go_bottom + walk back", [this] {
         go_bottom(t_.def);
         for (int i = 0; i < 5000 && !bof_of(&t_.def); ++i) skip_records(t_.def, -1);
       }},
      {"seek", [this] {
         for (const char* s : {"K100", "K100500", "K100999", "Z", ""}) seek(seek_compare, 4, s, t_.def);
       }},
      {"skip from a record", [this] {
         go_record(t_.def, 500);
         skip_records(t_.def, 300);
         go_record(t_.def, 999);
         skip_records(t_.def, -400);
       }},
      {"key change", [this] {
         for (std::uint32_t r : {1u, 400u, 1000u}) {
           go_record(t_.def, r);
           replace_name("A" + std::to_string(r));
         }
         go_record(t_.def, 1);
       }},
  };
  for (const Damage& dmg : damages) {
    std::vector<std::uint8_t> f = good;
    dmg.make(*this, f);
    IndexCheckResult cr = check_index_bytes(f.data(), f.size(), 4);
    EXPECT_FALSE(cr.ok) << dmg.what << ": the checker accepts it";
    for (auto& op : ops) {
      put_file("name.zix", f);
      ProcessEndCapture end;
      bool ended = end.run([&] {
        use_table(t_.def);
        set_index(t_.by_name, t_.def);
        op.second();
        close_table(t_.def);
      });
      if (ended) {
        EXPECT_EQ(end.error(), 286) << dmg.what << " / " << op.first;
      }
      // Nothing was written outside the file.
      EXPECT_LE(file_bytes("name.zix").size(), f.size() + 4096 * 8) << dmg.what << " / " << op.first;
      if (t_.def.work_area) end.run([&] { close_table(t_.def); });
    }
  }
}

// Random damage anywhere in the tree pages: whatever an operation meets, it
// ends normally or with 286, and the checker never trips over the file.
TEST_F(DamagedIndex, RandomDamageNeverCrashes) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 150; ++round) {
    std::vector<std::uint8_t> f = good;
    int hits = 1 + static_cast<int>(rng() % 4);
    for (int h = 0; h < hits; ++h) {
      std::size_t page = 1 + rng() % (f.size() / 4096 - 1);
      // Mostly the page header and the first entries' pointers.
      std::size_t at = page * 4096 + (rng() % 2 ? rng() % 16 : rng() % 4096);
      if (rng() % 2) ix_put32(&f[at & ~std::size_t(3)], static_cast<std::uint32_t>(rng() % 8) * 4096u + (rng() % 3 == 0 ? 17u : 0u));
      else f[at] = static_cast<std::uint8_t>(rng());
    }
    check_index_bytes(f.data(), f.size(), 4);
    index_entries(f.data(), f.size());
    put_file("name.zix", f);
    ProcessEndCapture end;
    bool ended = end.run([&] {
      use_table(t_.def);
      set_index(t_.by_name, t_.def);
      go_top(t_.def);
      for (int i = 0; i < 3000 && !eof(&t_.def); ++i) skip_records(t_.def, 1);
      go_bottom(t_.def);
      for (int i = 0; i < 50 && !bof_of(&t_.def); ++i) skip_records(t_.def, -1);
      seek(seek_compare, 4, "K100500", t_.def);
      go_record(t_.def, 1 + rng() % 1000);
      replace_name("Q" + std::to_string(round));
      go_record(t_.def, 1);
      close_table(t_.def);
    });
    if (ended) {
      EXPECT_TRUE(end.error() == 286) << "round " << round << ": " << end.error();
    }
    ASSERT_LE(file_bytes("name.zix").size(), f.size() + 4096 * 16) << "round " << round;
    if (t_.def.work_area) end.run([&] { close_table(t_.def); });
  }
}

// A walk that the table engine repeats step by step (SET DELETED ON, every
// record deleted) over a parent that names its children twice must still
// come to an end.
TEST_F(DamagedIndex, StepwiseWalkOverRepeatedChildrenEnds) {
  std::vector<Row> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back({"K" + std::to_string(100000 + i), "", 0, true});
  write_test_table(rows);
  use_table(t_.def);
  index_on(0, t_.by_name, t_.def);
  close_table(t_.def);
  std::vector<std::uint8_t> f = file_bytes("name.zix");
  std::uint32_t r = ix_get32(f.data() + 8);
  std::uint8_t* p = f.data() + r;
  // Every entry but the last names the second child; the last the end.
  for (int k = 1; k < page_count(p); ++k) ix_put32(page_entry(p, 19, k), ix_get32(page_entry(p, 19, 2)));
  put_file("name.zix", f);
  for (int variant = 0; variant < 2; ++variant) {
    ProcessEndCapture end;
    bool ended = end.run([&] {
      settings.deleted_on = 1;
      use_table(t_.def);
      set_index(t_.by_name, t_.def);
      if (variant == 0) go_top(t_.def);
      else go_bottom(t_.def);
      EXPECT_EQ(eof(&t_.def), 1);
      close_table(t_.def);
    });
    if (ended) {
      EXPECT_EQ(end.error(), 286);
    }
    settings.deleted_on = 0;
    if (t_.def.work_area) end.run([&] { close_table(t_.def); });
  }
}

TEST_F(DamagedIndex, OpenCheckRaises282) {
  ProcessEndCapture end;
  std::vector<std::uint8_t> f = good;
  f[0x0C + 11] = 'X';  // the twelfth signature byte
  put_file("name.zix", f);
  EXPECT_TRUE(end.run([&] {
    use_table(t_.def);
    set_index(t_.by_name, t_.def);
  }));
  EXPECT_EQ(end.error(), 282);
  EXPECT_FALSE(check_index_bytes(f.data(), f.size()).ok);
  put_file("name.zix", std::vector<std::uint8_t>(good.begin(), good.begin() + 35));
  EXPECT_TRUE(end.run([&] {
    use_table(t_.def);
    set_index(t_.by_name, t_.def);
  }));
  EXPECT_EQ(end.error(), 282);
  // A matching signature with nonsense elsewhere in the header opens.
  f = good;
  ix_put32(f.data(), 0xDEADBEEF);
  ix_put32(f.data() + 4, 12345);
  put_file("name.zix", f);
  EXPECT_FALSE(end.run([&] {
    use_table(t_.def);
    set_index(t_.by_name, t_.def);
    go_top(t_.def);
    close_table(t_.def);
  }));
  EXPECT_TRUE(check_index_bytes(good.data(), good.size(), 4).ok);
}

}  // namespace
}  // namespace zam::testing
