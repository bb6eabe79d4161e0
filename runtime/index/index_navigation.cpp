// Movement in key order through the controlling index.
//
// Position state of the controlling index: leaf_position (1-based in the
// leaf at leaf_offset, with the path to it) or 0.  index_go_top and
// index_skip leave it on the entry they report; reaching the end of file
// (the end-marker entry or past the last leaf) clears it; GO to a record
// number (invalidate_positions), SEEK and set_order clear it too, and
// index_skip then finds it again from the table's current record.
#include "runtime/index/index_navigation.hpp"

#include "runtime/core/runtime_error.hpp"
#include "runtime/index/index_control_block.hpp"
#include "runtime/index/index_keys.hpp"
#include "runtime/index/index_tree.hpp"
#include "runtime/index/shared_index.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

namespace {

IndexControlBlock* controlling(WorkArea& area) {
  if (area.order == 0 || area.order > area.index_count) return nullptr;
  return area.indexes[area.order - 1];
}

// First entry of the index: positions there and answers its record number
// (FFFFFFFFh when the index holds only the end marker, with no position).
std::uint32_t first_entry(IndexControlBlock& icb) {
  tree_first_leaf(icb);
  icb.leaf_position = 1;
  if (!tree_settle_forward(icb)) {
    icb.leaf_position = 0;
    return kEndRecord;
  }
  std::uint32_t r = tree_entry_recno(icb);
  if (r == kEndRecord) icb.leaf_position = 0;
  return r;
}

// Re-establishes the position from the table's current record: the entry
// (key, recno), or the first entry after where it would stand.
bool establish(IndexControlBlock& icb, WorkArea& area) {
  const std::uint8_t* key = compute_current_key(icb, area);
  EntryKeyComparer cmp(icb, key, area.recno);
  tree_search(icb, cmp, true);
  if (!tree_settle_forward(icb)) {
    icb.leaf_position = 0;
    return false;
  }
  return true;
}

IndexSkipResult skip_in(IndexControlBlock& icb, WorkArea& area, std::int32_t n) {
  IndexSkipResult res;
  if (icb.leaf_position == 0 && !establish(icb, area)) {
    runtime_error(277);
    return res;
  }
  if (n >= 0) {
    std::int64_t pos = std::int64_t(icb.leaf_position) + n;
    std::uint32_t r = kEndRecord;
    // The count and the entry come from one look at the leaf (a walk in key
    // order asked the cache for every leaf twice per SKIP).
    for (;;) {
      std::uint16_t cnt = 0;
      if (tree_leaf_recno(icb, pos, &cnt, &r)) break;
      if (pos <= cnt) {
        // Not a position inside the leaf (only in a damaged file).
        icb.leaf_position = static_cast<std::uint16_t>(pos);
        r = tree_entry_recno(icb);
        break;
      }
      pos -= cnt;
      if (!tree_next_leaf(icb)) {
        icb.leaf_position = 0;
        return res;
      }
    }
    icb.leaf_position = static_cast<std::uint16_t>(pos);
    if (r == kEndRecord) {
      icb.leaf_position = 0;
      return res;
    }
    res.reached = 1;
    res.recno = r;
    return res;
  }
  std::int64_t pos = std::int64_t(icb.leaf_position) + n;
  while (pos <= 0) {
    if (!tree_prev_leaf(icb)) {
      // Ran into the top: the first entry, with BOF.
      area.bof = 1;
      res.reached = 0;
      res.recno = first_entry(icb);
      return res;
    }
    pos += tree_leaf_count(icb);
  }
  icb.leaf_position = static_cast<std::uint16_t>(pos);
  res.reached = 1;
  res.recno = tree_entry_recno(icb);
  return res;
}

}  // namespace

std::uint32_t index_go_top(WorkArea& area) {
  IndexControlBlock* icb = controlling(area);
  if (!icb) return kEndRecord;
  SharedOperation op(*icb);
  if (!tree_usable(*icb)) return kEndRecord;
  tree_begin_operation(*icb);
  return first_entry(*icb);
}

std::uint32_t index_go_bottom(WorkArea& area) {
  IndexControlBlock* icb = controlling(area);
  if (!icb) return kEndRecord;
  SharedOperation op(*icb);
  if (!tree_usable(*icb)) return kEndRecord;
  tree_begin_operation(*icb);
  tree_last_leaf(*icb);
  // On the last entry of the last leaf (the end marker), then one back.
  std::uint16_t n = tree_leaf_count(*icb);
  // (An empty last leaf, only in a damaged file: step back from before it.)
  icb->leaf_position = n ? n : 1;
  std::uint16_t saved_bof = area.bof;
  IndexSkipResult r = skip_in(*icb, area, -1);
  if (!r.reached) {
    // Nothing before the end marker: the index has no real entry.
    area.bof = saved_bof;
    icb->leaf_position = 0;
    return kEndRecord;
  }
  return r.recno;
}

IndexSkipResult index_skip(WorkArea& area, TableDef& table, std::int32_t n) {
  IndexSkipResult res;
  IndexControlBlock* icb = controlling(area);
  if (!icb) return res;
  SharedOperation op(*icb);
  if (!tree_usable(*icb)) return res;
  tree_begin_operation(*icb);
  return skip_in(*icb, area, n);
}

void invalidate_positions(WorkArea& area) {
  for (std::uint16_t i = 0; i < area.index_count && i < kMaxIndexes; ++i)
    if (area.indexes[i]) area.indexes[i]->leaf_position = 0;
}

}  // namespace zam
