#pragma once
// The B-tree of one open index: descending, walking the leaves, inserting
// and deleting entries.  Used by navigation, SEEK and key maintenance; every
// page comes from the index's page cache.
//
// Nothing in a page is trusted: a page of the wrong type, a count beyond what
// a page can hold, an empty branch page, a child outside the file, a path
// deeper than ten levels, a page missing from its parent, or a walk that
// visits more leaves than the file has pages (a cycle) is runtime error 286.
// So a damaged file ends the program with 286 and never makes the engine
// read or write outside the file or loop without end.
//
// Path: icb.page_path[0] = FFFFFFFFh, [1] the root, ..., [depth] the current
// page (depth = icb.path_depth / 4); icb.leaf_offset / leaf_position name the
// current leaf entry (position 1-based; 0 = none).
#include <cstdint>

#include "runtime/index/index_control_block.hpp"
#include "runtime/index/page_cache.hpp"

namespace zam {

// A page held from the cache for the lifetime of the object.
class PageRef {
 public:
  PageRef(IndexControlBlock& icb, std::uint32_t offset) : icb_(&icb), page_(get_page(icb, offset)) {}
  // A new page at the end of the file.
  explicit PageRef(IndexControlBlock& icb) : icb_(&icb) { page_ = get_page(icb, 0xFFFFFFFFu, &offset_); }
  ~PageRef() { release_page(*icb_, page_); }
  PageRef(const PageRef&) = delete;
  PageRef& operator=(const PageRef&) = delete;
  std::uint8_t* data() const { return page_; }
  std::uint32_t new_offset() const { return offset_; }
  void changed() { mark_changed(*icb_, page_); }

 private:
  IndexControlBlock* icb_;
  std::uint8_t* page_;
  std::uint32_t offset_ = 0;
};

// Raises 286 unless the file's entry size can be worked with; every public
// operation calls it first.
bool tree_usable(IndexControlBlock& icb);

// Starts a walk: the per-operation budget of leaf steps.
void tree_begin_operation(IndexControlBlock& icb);

// Comparison of the search value with one entry (pointer, key, recno):
// negative: the value is smaller.  `keys_equal` (may be null) is set when the
// keys compare equal.
struct EntryComparer {
  virtual int compare(const std::uint8_t* entry, bool* keys_equal) const = 0;
};

struct SearchResult {
  bool found = false;      // an entry compared equal (exact: key and recno)
  bool key_equal = false;  // the leaf search met an entry with an equal key
};

// Descends from the root to a leaf.  In every page: binary search (lo = 0,
// hi = n + 1); exact: stop at the first entry comparing equal; leftmost:
// continue left on equality.  Branch pages descend into entry hi (the last
// one when every separator is smaller).  Sets leaf_offset and leaf_position
// = hi (1 .. n + 1).
SearchResult tree_search(IndexControlBlock& icb, const EntryComparer& cmp, bool exact);

// Descends along the first (or last) entries to the leftmost (rightmost) leaf.
void tree_first_leaf(IndexControlBlock& icb);
void tree_last_leaf(IndexControlBlock& icb);

// Moves to the next (previous) leaf; false when there is none (the path is
// then restored to the current leaf).
bool tree_next_leaf(IndexControlBlock& icb);
bool tree_prev_leaf(IndexControlBlock& icb);

// Entry count of the current leaf.
std::uint16_t tree_leaf_count(IndexControlBlock& icb);

// When leaf_position lies past the current leaf's entries, moves to the first
// entry of the next non-empty leaf.  False when there is none.
bool tree_settle_forward(IndexControlBlock& icb);

// One look at the current leaf: its entry count into *count and, when
// 1 <= position <= count, the record number of entry `position` into *recno
// (answers true then).  A damaged page is 286 with count 0.
bool tree_leaf_recno(IndexControlBlock& icb, std::int64_t position, std::uint16_t* count, std::uint32_t* recno);

// Record number (and a copy of the key, when `key` is not null) of the entry
// at the current position.
std::uint32_t tree_entry_recno(IndexControlBlock& icb, std::uint8_t* key = nullptr);

// Inserts the leaf entry {recno, key, recno} before position leaf_position
// of the current leaf, splitting pages up the path as needed.
void tree_insert(IndexControlBlock& icb, const std::uint8_t* key, std::uint32_t recno);

// Deletes the entry at leaf_position of the current leaf.
void tree_delete(IndexControlBlock& icb);

// Effective page capacity (the header's, unless it cannot be right).
std::uint16_t tree_capacity(const IndexControlBlock& icb);

}  // namespace zam
