#include "runtime/index/key_sort.hpp"

#include <algorithm>
#include <cstring>

#include "runtime/index/key_type.hpp"

namespace zam {

namespace {

// Character keys longer than the prefix compare their remaining bytes; for
// every other type the prefix is the whole order.
struct CharLess {
  const std::uint8_t* base;
  std::size_t stride;
  std::size_t rest;
  bool operator()(const SortItem& a, const SortItem& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (rest) {
      int c = std::memcmp(base + a.index * stride + 8, base + b.index * stride + 8, rest);
      if (c != 0) return c < 0;
    }
    return a.recno < b.recno;
  }
};

struct PrefixLess {
  bool operator()(const SortItem& a, const SortItem& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return a.recno < b.recno;
  }
};

// Least-significant-digit radix sort on the 64-bit prefix, stable, so items
// that arrive in record-number order stay in it among equal prefixes.  Digits
// in which every item agrees are skipped.
void radix_by_prefix(SortItem* items, std::size_t n, SortItem* tmp) {
  std::uint64_t all_or = 0, all_and = ~0ull;
  for (std::size_t i = 0; i < n; ++i) {
    all_or |= items[i].prefix;
    all_and &= items[i].prefix;
  }
  std::uint64_t varying = all_or ^ all_and;
  SortItem* src = items;
  SortItem* dst = tmp;
  for (int shift = 0; shift < 64; shift += 16) {
    if (((varying >> shift) & 0xFFFF) == 0) continue;
    static thread_local std::size_t count[65536];
    std::memset(count, 0, sizeof count);
    for (std::size_t i = 0; i < n; ++i) ++count[(src[i].prefix >> shift) & 0xFFFF];
    std::size_t sum = 0;
    for (std::size_t d = 0; d < 65536; ++d) {
      std::size_t c = count[d];
      count[d] = sum;
      sum += c;
    }
    for (std::size_t i = 0; i < n; ++i) dst[count[(src[i].prefix >> shift) & 0xFFFF]++] = src[i];
    std::swap(src, dst);
  }
  if (src != items) std::memcpy(items, src, n * sizeof(SortItem));
}

bool in_recno_order(const SortItem* items, std::size_t n) {
  for (std::size_t i = 1; i < n; ++i)
    if (items[i - 1].recno > items[i].recno) return false;
  return true;
}

}  // namespace

int compare_item_keys(const SortItem& a, const SortItem& b, const KeyArea& area) {
  if (area.key_type != kKeyCharacter) return a.prefix < b.prefix ? -1 : (a.prefix > b.prefix ? 1 : 0);
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  if (area.key_length <= 8) return 0;
  return std::memcmp(area.key(a) + 8, area.key(b) + 8, area.key_length - 8);
}

void sort_items(SortItem* items, std::size_t n, const KeyArea& area, SortItem* scratch) {
  if (n < 2) return;
  std::size_t rest = area.key_type == kKeyCharacter && area.key_length > 8 ? area.key_length - 8 : 0;
  if (n < 4096 || !scratch || !in_recno_order(items, n)) {
    if (rest) std::sort(items, items + n, CharLess{area.base, area.stride, rest});
    else std::sort(items, items + n, PrefixLess{});
    return;
  }
  // Large batches arrive in record-number order: a stable radix pass on the
  // prefix settles everything but equal prefixes, whose groups are then
  // sorted by their remaining key bytes.
  radix_by_prefix(items, n, scratch);
  if (!rest) return;
  CharLess less{area.base, area.stride, rest};
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i + 1;
    while (j < n && items[j].prefix == items[i].prefix) ++j;
    if (j - i > 1) std::sort(items + i, items + j, less);
    i = j;
  }
}

}  // namespace zam
