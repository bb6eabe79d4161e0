#pragma once
// Keys of an open index: computing the current record's key and the entry
// comparisons that searches use.
#include <cstdint>

#include "runtime/index/index_descriptor.hpp"
#include "runtime/index/index_tree.hpp"

namespace zam {

struct WorkArea;

// The current record's key as stored in the file (icb.key_length bytes) in
// the descriptor's key_buffer: compute_key, or for a single-field key left
// without one the field's bytes.  Runtime error 286 when the descriptor's
// key does not have the file's key length.  Returns the key_buffer.
const std::uint8_t* compute_current_key(IndexControlBlock& icb, WorkArea& area);

// (key, recno) against entries: the descriptor's entry_compare, or the key
// type's order then the record number.
class EntryKeyComparer : public EntryComparer {
 public:
  EntryKeyComparer(const IndexControlBlock& icb, const std::uint8_t* key, std::uint32_t recno)
      : icb_(icb), key_(key), recno_(recno) {}
  int compare(const std::uint8_t* entry, bool* keys_equal) const override;

 private:
  const IndexControlBlock& icb_;
  const std::uint8_t* key_;
  std::uint32_t recno_;
};

// Key only (no record number): equal keys compare equal.
class KeyOnlyComparer : public EntryComparer {
 public:
  KeyOnlyComparer(const IndexControlBlock& icb, const std::uint8_t* key) : icb_(icb), key_(key) {}
  int compare(const std::uint8_t* entry, bool* keys_equal) const override;

 private:
  const IndexControlBlock& icb_;
  const std::uint8_t* key_;
};

}  // namespace zam
