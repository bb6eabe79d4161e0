#pragma once
// IndexControlBlock: one per open index, a fixed arena block owned by the
// index engine from set_index to close_indexes.  The work area's `indexes`
// slots and the descriptor's `icb` refer to it while the index is open.
//
// Position: `leaf_position` (1-based, 0 = none) in the leaf at `leaf_offset`
// is valid only between operations on the controlling index; GO to a record
// number, SEEK, set_order and key updates of a non-controlling index reset it,
// and index_skip re-establishes it from the table's current record.
//
// Path: page_path[0] = FFFFFFFFh (above the root), page_path[1] = root, then
// the pages on the way down to the current page; `path_depth` counts bytes
// (entries x 4) as the file format's engine always has.  Ten levels at most:
// a deeper descent is a damaged tree (runtime error 286).
#include <cstdint>

#include "runtime/index/index_format.hpp"

namespace zam {

struct IndexDescriptor;
struct PageCache;

inline constexpr int kMaxPathEntries = 11;

struct IndexControlBlock {
  std::uint8_t header_copy[kIndexHeaderBytes] = {};  // file bytes 00h-23h
  IndexHeader header;            // header_copy decoded (root, counter, sizes)
  int file_handle = -1;          // DOS handle of the index file
  PageCache* page_cache = nullptr;
  std::uint32_t block_handle = 0;  // arena block holding this control block
  std::uint16_t leaf_position = 0;
  std::uint32_t leaf_offset = 0;
  std::uint32_t branch_offset = 0;
  std::uint16_t branch_position = 0;
  IndexDescriptor* descriptor = nullptr;
  std::uint16_t key_saved = 0;      // saved_key holds the current record's old key
  std::uint16_t index_changed = 0;  // changed since the shared-mode lock was taken
  std::uint16_t shared = 0;         // the table's shared flag at opening
  std::uint16_t lock_held = 0;      // this program holds the shared-mode lock
  std::uint16_t path_depth = 0;     // entries on page_path x 4
  std::uint32_t page_path[kMaxPathEntries] = {};
  // path_position[d]: the entry of page_path[d - 1] that led to page_path[d],
  // so walking the leaves moves strictly forward (or backward) even where a
  // damaged parent names one child twice.
  std::uint16_t path_position[kMaxPathEntries] = {};
  // Derived at opening: key bytes in the file and the type's comparison.
  std::uint16_t key_length = 0;     // entry size - 8
  std::uint16_t key_type = 0;
  std::uint32_t file_pages = 0;     // pages in the file (bounds every offset read)
  std::uint32_t walk_budget = 0;    // leaf steps left in this operation (cycle guard)
};

}  // namespace zam
