// The tree writer at every size boundary, compared byte for byte with the
// layout of the recursive formulation (children first, leaves full from the
// left, no empty page), and checked by the index checker.
#include "runtime/index/tree_writer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/index/index_check.hpp"
#include "runtime/index/index_format.hpp"
#include "runtime/index/key_type.hpp"

namespace zam {
namespace {

struct MemorySink : PageSink {
  std::vector<std::uint8_t> file = std::vector<std::uint8_t>(kIndexPageSize, 0);
  void write_page(const std::uint8_t* p) override { file.insert(file.end(), p, p + kIndexPageSize); }
};

// The reference: levels L = smallest L >= 2 with cap^L >= n, built
// recursively, each page appended when complete.
struct Reference {
  std::uint16_t kl, cap, es;
  std::vector<std::vector<std::uint8_t>> entries;  // leaf entries in order
  std::size_t next = 0;
  std::vector<std::uint8_t> file = std::vector<std::uint8_t>(kIndexPageSize, 0);

  // Returns offset of the page written and its last entry's (key, recno).
  std::uint32_t build(int level, std::vector<std::uint8_t>& last) {
    std::vector<std::uint8_t> page(kIndexPageSize, 0);
    std::uint16_t n = 0;
    if (level == 1) {
      while (n < cap && next < entries.size()) {
        std::memcpy(page.data() + 12 + n * es, entries[next].data(), es);
        ++n;
        ++next;
      }
      ix_put16(page.data(), kLeafPage);
    } else {
      while (n < cap && next < entries.size()) {
        std::vector<std::uint8_t> child_last;
        std::uint32_t off = build(level - 1, child_last);
        std::uint8_t* e = page.data() + 12 + n * es;
        ix_put32(e, off);
        std::memcpy(e + 4, child_last.data() + 4, kl + 4);
        ++n;
      }
      ix_put16(page.data(), kBranchPage);
    }
    ix_put16(page.data() + 2, n);
    last.assign(page.data() + 12 + (n - 1) * es, page.data() + 12 + n * es);
    std::uint32_t off = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), page.begin(), page.end());
    return off;
  }
};

std::vector<std::uint8_t> make_key(std::uint32_t i, std::uint16_t kl) {
  std::vector<std::uint8_t> k(kl, ' ');
  if (kl < 8) {
    for (int d = kl - 1; d >= 0; --d, i >>= 8) k[d] = static_cast<std::uint8_t>(i);
    return k;
  }
  for (int d = kl - 1; d >= 0 && i; --d, i /= 10) k[d] = static_cast<std::uint8_t>('0' + i % 10);
  k[0] = 'K';
  return k;
}

void build_and_compare(std::uint16_t kl, std::uint32_t n_real) {
  std::uint16_t es = static_cast<std::uint16_t>(kl + 8);
  std::uint16_t cap = page_capacity_for(es);
  MemorySink sink;
  TreeWriter w(kl, cap, sink);
  Reference ref{kl, cap, es, {}};
  auto add = [&](std::uint32_t rec, const std::uint8_t* key) {
    w.add(rec, key);
    std::vector<std::uint8_t> e(es);
    encode_entry(e.data(), rec, key, kl, rec);
    ref.entries.push_back(e);
  };
  for (std::uint32_t i = 1; i <= n_real; ++i) add(i, make_key(i, kl).data());
  std::vector<std::uint8_t> end(kl);
  end_marker_key(kKeyCharacter, kl, end.data());
  add(kEndRecord, end.data());
  std::uint32_t root = w.finish();

  std::size_t total = ref.entries.size();
  int levels = 2;
  for (double c = double(cap) * cap; c < double(total); c *= cap) ++levels;
  std::vector<std::uint8_t> last;
  std::uint32_t ref_root = ref.build(levels, last);
  ASSERT_EQ(sink.file.size(), ref.file.size()) << "n=" << n_real << " levels " << levels;
  ASSERT_EQ(root, ref_root) << "n=" << n_real;
  ASSERT_EQ(sink.file.size(), ref.file.size()) << "n=" << n_real;
  if (sink.file != ref.file) {
    std::size_t i = 0;
    while (sink.file[i] == ref.file[i]) ++i;
    FAIL() << "n=" << n_real << " first difference at " << i << " page type " << page_type(ref.file.data() + i / 4096 * 4096);
  }

  IndexHeader h{root, 0, es, 0, cap};
  encode_index_header_page(h, sink.file.data());
  IndexCheckResult r = check_index_bytes(sink.file.data(), sink.file.size(), kKeyCharacter);
  ASSERT_TRUE(r.ok) << "n=" << n_real << ": " << (r.problems.empty() ? "" : r.problems[0]);
  EXPECT_EQ(r.entries, total);
  EXPECT_EQ(r.levels, static_cast<std::uint32_t>(levels));
  EXPECT_EQ(r.reachable_pages + 1, sink.file.size() / kIndexPageSize) << "every page reachable";
}

TEST(TreeWriter, SizeBoundariesMatchTheRecursiveLayout) {
  // Key length 120 gives capacity 30, so capacity squared stays small.
  for (std::uint16_t kl : {120, 51, 3}) {
    std::uint32_t cap = page_capacity_for(static_cast<std::uint16_t>(kl + 8));
    // entries including the end marker: 1, cap, cap+1, 2cap, cap^2, cap^2+1, cap^2 + cap
    for (std::uint32_t total : {1u, 2u, cap, cap + 1, 2 * cap, 3 * cap - 1, cap * cap, cap * cap + 1,
                                cap * cap + cap, cap * cap + cap + 1}) {
      if (kl == 3 && total > cap * cap / 4 && total != cap * cap && total != cap * cap + 1) continue;
      build_and_compare(kl, total - 1);
    }
  }
}

TEST(TreeWriter, ThreeLevelsAtCapacityCubedPlusOne) {
  std::uint32_t cap = page_capacity_for(128);  // 30
  build_and_compare(120, cap * cap * cap);     // cap^3 + 1 entries: four levels
}

TEST(TreeWriter, EmptyTableIsThreePages) {
  MemorySink sink;
  TreeWriter w(51, page_capacity_for(59), sink);
  std::vector<std::uint8_t> end(51, 0xFF);
  w.add(kEndRecord, end.data());
  EXPECT_EQ(w.finish(), 2 * kIndexPageSize);
  ASSERT_EQ(sink.file.size(), 12288u);
  const std::uint8_t* leaf = sink.file.data() + 4096;
  EXPECT_EQ(page_type(leaf), kLeafPage);
  EXPECT_EQ(page_count(leaf), 1);
  const std::uint8_t* root = sink.file.data() + 8192;
  EXPECT_EQ(page_type(root), kBranchPage);
  EXPECT_EQ(page_count(root), 1);
  EXPECT_EQ(entry_pointer(page_entry(root, 59, 1)), 4096u);
  EXPECT_EQ(entry_recno(page_entry(root, 59, 1), 51), kEndRecord);
}

TEST(IndexFormat, CapacitiesOfTheAddressBookIndexes) {
  EXPECT_EQ(page_capacity_for(59), 68);
  EXPECT_EQ(page_capacity_for(44), 91);
  EXPECT_EQ(page_capacity_for(11), 370);
  EXPECT_EQ(page_capacity_for(19), 213);
  // The extra entry of a page about to split still fits after the header.
  for (std::uint16_t es = 9; es <= 128; ++es)
    EXPECT_LE(12u + (page_capacity_for(es) + 1u) * es, kIndexPageSize) << es;
}

TEST(IndexFormat, HeaderFieldsByteForByte) {
  std::vector<std::uint8_t> page(kIndexPageSize, 0xAA);
  encode_index_header_page({0x2000, 0x1234, 59, 1, 68}, page.data());
  const std::uint8_t expect[36] = {3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x20, 0, 0,
                                   'T', 'O', 'L', 'V', 'E', 'I', 'I', 'I', 'Z', 'I', 'X', ' ',
                                   0x34, 0x12, 59, 0, 0, 0, 0, 0, 1, 0, 68, 0};
  EXPECT_EQ(std::memcmp(page.data(), expect, 36), 0);
  for (std::size_t i = 36; i < kIndexPageSize; ++i) ASSERT_EQ(page[i], 0) << i;
  IndexHeader h = decode_index_header(page.data());
  EXPECT_EQ(h.root_offset, 0x2000u);
  EXPECT_EQ(h.change_counter, 0x1234);
  EXPECT_EQ(h.entry_size, 59);
  EXPECT_EQ(h.unique, 1);
  EXPECT_EQ(h.capacity, 68);
}

}  // namespace
}  // namespace zam
