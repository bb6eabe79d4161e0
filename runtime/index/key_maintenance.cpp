// Key maintenance.
//
// Per open index and record change:
//   clean record --save_keys--> key_saved 1, saved_key = old key; the old
//       entry is searched by update_keys, and only when the key changed
//   --update_keys--> old entry removed (when the key changed), new entry
//       inserted (unless a unique index already has the key), position kept
//       on the new entry for the controlling index, cleared for the others
//   APPEND BLANK --forget_saved_keys--> key_saved 0, no position: the new
//       record's entry is only inserted.
#include "runtime/index/key_maintenance.hpp"

#include <cstring>

#include "runtime/index/index_control_block.hpp"
#include "runtime/index/index_descriptor.hpp"
#include "runtime/index/index_keys.hpp"
#include "runtime/index/index_tree.hpp"
#include "runtime/index/key_type.hpp"
#include "runtime/index/shared_index.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

namespace {

// True when the current position holds (key, recno).
bool position_holds(IndexControlBlock& icb, const std::uint8_t* key, std::uint32_t recno) {
  if (icb.leaf_position == 0 || icb.leaf_position > tree_leaf_count(icb)) return false;
  std::uint8_t k[kMaxCharacterKey + 8];
  if (tree_entry_recno(icb, k) != recno) return false;
  return std::memcmp(k, key, icb.key_length) == 0;
}

// Finds (key, recno) and positions on it; false when it is not in the index.
bool locate(IndexControlBlock& icb, const std::uint8_t* key, std::uint32_t recno) {
  EntryKeyComparer cmp(icb, key, recno);
  SearchResult r = tree_search(icb, cmp, true);
  if (!r.found) icb.leaf_position = 0;
  return r.found;
}

// A unique index already holds `key` for another record.
bool key_taken(IndexControlBlock& icb, const std::uint8_t* key, std::uint32_t recno) {
  KeyOnlyComparer cmp(icb, key);
  tree_search(icb, cmp, false);
  if (!tree_settle_forward(icb)) return false;
  std::uint8_t k[kMaxCharacterKey + 8];
  std::uint32_t r = tree_entry_recno(icb, k);
  return r != recno && compare_keys(icb.key_type, k, key, icb.key_length) == 0;
}

bool index_ready(IndexControlBlock* icb) { return icb && icb->descriptor && tree_usable(*icb); }

}  // namespace

void save_keys(TableDef& table) {
  WorkArea& area = work_area_of(table);
  if (area.record_dirty) return;
  for (std::uint16_t i = 0; i < area.index_count && i < kMaxIndexes; ++i) {
    IndexControlBlock* icb = area.indexes[i];
    if (!icb || !icb->descriptor) continue;
    SharedOperation op(*icb);
    if (!index_ready(icb)) continue;
    tree_begin_operation(*icb);
    if (area.recno == kNoRecord) {
      icb->key_saved = 0;
      continue;
    }
    icb->key_saved = 1;
    compute_current_key(*icb, area);  // into key_buffer
    // The old entry is searched only when update_keys finds the key changed
    // (as when another program's change dropped the position): most changes
    // leave most keys alone, and a search of every index per change was the
    // cost of DELETE and REPLACE.  Navigation finds a lost position itself.
    IndexDescriptor& d = *icb->descriptor;
    std::memcpy(d.saved_key, d.key_buffer, d.key_length);
  }
}

void forget_saved_keys(TableDef& table) {
  WorkArea& area = work_area_of(table);
  if (area.record_dirty) return;
  for (std::uint16_t i = 0; i < area.index_count && i < kMaxIndexes; ++i) {
    if (!area.indexes[i]) continue;
    area.indexes[i]->key_saved = 0;
    area.indexes[i]->leaf_position = 0;
  }
}

void update_keys(WorkArea& area) {
  if (!area.record_dirty || area.index_count == 0) return;
  std::uint32_t recno = area.recno;
  for (std::uint16_t i = area.index_count; i-- > 0;) {
    if (i >= kMaxIndexes) continue;
    IndexControlBlock* icb = area.indexes[i];
    if (!icb || !icb->descriptor) continue;
    bool controlling = area.order == i + 1;
    {
      SharedOperation op(*icb, false);
      if (!index_ready(icb)) continue;
      tree_begin_operation(*icb);
      IndexDescriptor& d = *icb->descriptor;
      const std::uint8_t* key = compute_current_key(*icb, area);
      bool same = std::memcmp(key, d.saved_key, d.key_length) == 0;
      if (!(same && icb->key_saved)) {
        shared_check(*icb);
        if (!same && icb->key_saved) {
          // The old entry: at the saved position, or found again when the
          // position was lost (another program's change dropped the pages).
          if (position_holds(*icb, d.saved_key, recno) || locate(*icb, d.saved_key, recno)) tree_delete(*icb);
        }
        icb->index_changed = 1;
        if (icb->header.unique && key_taken(*icb, key, recno)) {
          icb->leaf_position = 0;
        } else {
          // Not found: leaf_position is the candidate, where the entry goes.
          EntryKeyComparer cmp(*icb, key, recno);
          SearchResult r = tree_search(*icb, cmp, true);
          if (!r.found) tree_insert(*icb, key, recno);
        }
      }
    }
    if (!controlling) icb->leaf_position = 0;
  }
  area.record_dirty = 0;
}

}  // namespace zam
