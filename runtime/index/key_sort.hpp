#pragma once
// Sorting of build items by (key, record number).
//
// An item carries an order-preserving prefix of its key (key_prefix) and the
// place of its key bytes, so most comparisons never touch the keys.  The
// order is total ((key, record number) is unique), so the sorted sequence -
// and with it the file the build writes - does not depend on the algorithm.
#include <cstddef>
#include <cstdint>

namespace zam {

struct SortItem {
  std::uint64_t prefix;
  std::uint32_t recno;
  std::uint32_t index;  // key bytes at base + index * stride
};

struct KeyArea {
  const std::uint8_t* base = nullptr;
  std::size_t stride = 0;
  std::uint16_t key_length = 0;
  std::uint16_t key_type = 0;
  const std::uint8_t* key(const SortItem& it) const { return base + it.index * stride; }
};

// Sorts ascending by (key, record number).  `scratch` (n items, or null)
// lets large batches that arrive in record-number order take a radix pass.
void sort_items(SortItem* items, std::size_t n, const KeyArea& area, SortItem* scratch);

// Three-way comparison of the keys of two items (record numbers not looked at).
int compare_item_keys(const SortItem& a, const SortItem& b, const KeyArea& area);

}  // namespace zam
