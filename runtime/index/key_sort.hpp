#pragma once
// Sorting of build items by (key, record number).
//
// An item carries an order-preserving prefix of its key (key_prefix) and the
// place of its key bytes, so most comparisons never touch the keys.  The
// order is total ((key, record number) is unique), so the sorted sequence -
// and with it the file the build writes - does not depend on the algorithm.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zam {

inline std::uint64_t load_word(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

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
  // Character keys: the bytes outside [from, to) are the same in every key
  // sorted (to 0: the key's end), so the sort looks only inside; the items'
  // prefixes are then those of the bytes from `from` on.
  std::uint16_t from = 0;
  std::uint16_t to = 0;
  const std::uint8_t* key(const SortItem& it) const { return base + it.index * stride; }
};

// The bytes in which keys differ from a first one, gathered key by key, so
// that a sort can leave out the leading and trailing bytes all keys share.
class KeySpread {
 public:
  void reset() { have_ = false; }
  void add(const std::uint8_t* key, std::uint16_t length) {
    if (!have_) {
      std::memcpy(first_, key, length);
      std::memset(diff_, 0, sizeof diff_);
      std::memset(tail_diff_, 0, sizeof tail_diff_);
      have_ = true;
      return;
    }
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) diff_[i / 8] |= load_word(key + i) ^ load_word(first_ + i);
    for (; i < length; ++i) tail_diff_[i % 8] |= static_cast<std::uint8_t>(key[i] ^ first_[i]);
  }
  // Narrows area.from / area.to to the bytes that differ.
  void narrow(KeyArea& area) const;

 private:
  bool have_ = false;
  std::uint8_t first_[128] = {};
  std::uint64_t diff_[16] = {};
  std::uint8_t tail_diff_[8] = {};
};

// Sorts ascending by (key, record number).  `scratch` (n items, or null)
// lets large batches that arrive in record-number order take a radix pass.
void sort_items(SortItem* items, std::size_t n, const KeyArea& area, SortItem* scratch);

// Three-way comparison of the keys of two items (record numbers not looked at).
int compare_item_keys(const SortItem& a, const SortItem& b, const KeyArea& area);

// --- equal keys held once --------------------------------------------------
// Index keys repeat a lot (names, places, codes): a build can keep each
// distinct key once, note for every arriving key only its group, sort the
// groups and deal the record numbers out to them (a counting pass).  Only for
// character keys, where equal bytes and equal order are the same thing.

// One key handed in: its record number and its group (the group's number
// while gathering, its rank once the groups are sorted).
struct Arrival {
  std::uint32_t recno;
  std::uint32_t group;
};

inline constexpr std::uint32_t kNoGroup = 0xFFFFFFFFu;


// key_prefix of a character key (its first 8 bytes, big-endian, zero
// beyond its end), without a loop for keys of 8 bytes or more.
inline std::uint64_t character_prefix(const std::uint8_t* key, std::size_t length) {
  if (length >= 8) return __builtin_bswap64(load_word(key));
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < length; ++i) v = (v << 8) | key[i];
  return v << (8 * (8 - length));
}

// Equality of two keys of `length` bytes, word by word.
inline bool keys_equal(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) {
  if (length < 8) return std::memcmp(a, b, length) == 0;
  for (std::size_t i = 0; i + 8 < length; i += 8)
    if (load_word(a + i) != load_word(b + i)) return false;
  return load_word(a + length - 8) == load_word(b + length - 8);
}

// An order-free 64-bit hash of a key.
std::uint64_t key_hash(const std::uint8_t* key, std::size_t length);

// Open-addressing table from key to group number over memory the caller
// owns: `slots` (a power of two of them, each the group + 1, 0 = empty) and
// one stored hash per group.  The caller keeps the keys (key_at(group)).
class KeyGroups {
 public:
  KeyGroups(std::uint32_t* slots, std::uint32_t slot_count, std::uint32_t* hashes, std::uint32_t capacity,
            std::uint16_t key_length)
      : slots_(slots), mask_(slot_count - 1), hashes_(hashes), capacity_(capacity), kl_(key_length) {
    for (std::uint32_t i = 0; i < slot_count; ++i) slots_[i] = 0;
  }
  // The group of `key`; a new one (*added set) when there was none, or
  // kNoGroup when a new one is needed and `capacity` groups exist.
  template <class KeyAt>
  std::uint32_t find_or_add(const std::uint8_t* key, KeyAt key_at, bool* added) {
    const std::uint64_t h = key_hash(key, kl_);
    const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
    for (std::uint32_t i = static_cast<std::uint32_t>(h) & mask_;; i = (i + 1) & mask_) {
      const std::uint32_t s = slots_[i];
      if (s == 0) {
        if (count_ == capacity_) return kNoGroup;
        slots_[i] = count_ + 1;
        hashes_[count_] = tag;
        *added = true;
        return count_++;
      }
      if (hashes_[s - 1] == tag && keys_equal(key_at(s - 1), key, kl_)) return s - 1;
    }
  }
  std::uint32_t count() const { return count_; }

 private:
  std::uint32_t* slots_;
  std::uint32_t mask_;
  std::uint32_t* hashes_;
  std::uint32_t capacity_;
  std::uint16_t kl_;
  std::uint32_t count_ = 0;
};

// Slots for a table of up to `groups` groups (a power of two, at least
// twice as many).
std::uint32_t group_slots_for(std::uint32_t groups);

// Sorts the groups and deals the arrivals out to them.  `groups` holds one
// item per group in group order (the group's number as the record number,
// the place of its key as the index); afterwards it is in key order.
// `arrivals` (n) get their group's rank; `out` (n) receives the record
// numbers in (key, record number) order, the records of group r (in key
// order) ending before ends[r].  `rank` and `ends` hold one number per
// group; `scratch` one item per group (radix passes).  When the record
// numbers did not arrive ascending, each group's are sorted.
void order_groups(SortItem* groups, std::size_t group_count, const KeyArea& area, SortItem* scratch,
                  Arrival* arrivals, std::size_t n, bool recnos_ascending, std::uint32_t* rank,
                  std::uint32_t* ends, std::uint32_t* out);

}  // namespace zam
