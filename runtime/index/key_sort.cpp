#include "runtime/index/key_sort.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "runtime/index/key_type.hpp"

namespace zam {

namespace {

struct PrefixLess {
  bool operator()(const SortItem& a, const SortItem& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return a.recno < b.recno;
  }
};

// Least-significant-digit radix sort on the 64-bit prefix, stable, so items
// that arrive in record-number order stay in it among equal prefixes.  Digits
// in which every item agrees are skipped.  Digits of 11 bits keep the
// scatter's write positions (one per bucket) within a core's cache.
constexpr int kRadixBits = 11;
constexpr std::size_t kRadixBuckets = std::size_t{1} << kRadixBits;
void radix_by_prefix(SortItem* items, std::size_t n, SortItem* tmp) {
  std::uint64_t all_or = 0, all_and = ~0ull;
  for (std::size_t i = 0; i < n; ++i) {
    all_or |= items[i].prefix;
    all_and &= items[i].prefix;
  }
  std::uint64_t varying = all_or ^ all_and;
  SortItem* src = items;
  SortItem* dst = tmp;
  for (int shift = 0; shift < 64; shift += kRadixBits) {
    const std::uint64_t mask = kRadixBuckets - 1;
    if (((varying >> shift) & mask) == 0) continue;
    std::size_t count[kRadixBuckets] = {};
    for (std::size_t i = 0; i < n; ++i) ++count[(src[i].prefix >> shift) & mask];
    std::size_t sum = 0;
    for (std::size_t d = 0; d < kRadixBuckets; ++d) {
      std::size_t c = count[d];
      count[d] = sum;
      sum += c;
    }
    for (std::size_t i = 0; i < n; ++i) dst[count[(src[i].prefix >> shift) & mask]++] = src[i];
    std::swap(src, dst);
  }
  if (src != items) std::memcpy(items, src, n * sizeof(SortItem));
}

// In-place most-significant-digit radix sort by (prefix, record number), a
// byte of the prefix at a time, for batches that have no scratch memory.
// Small buckets, and items whose prefixes are all equal, are sorted by
// comparison, which takes the record numbers into account.
void msd_by_prefix(SortItem* a, std::size_t n, int byte) {
  for (;;) {
    if (n <= 32) {
      for (std::size_t i = 1; i < n; ++i) {
        const SortItem v = a[i];
        std::size_t j = i;
        for (; j > 0 && PrefixLess{}(v, a[j - 1]); --j) a[j] = a[j - 1];
        a[j] = v;
      }
      return;
    }
    if (byte < 0) {
      std::sort(a, a + n, PrefixLess{});
      return;
    }
    const int shift = 8 * byte;
    auto digit = [shift](const SortItem& v) { return static_cast<std::size_t>((v.prefix >> shift) & 0xFF); };
    std::size_t count[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++count[digit(a[i])];
    if (count[digit(a[0])] == n) {
      --byte;
      continue;
    }
    std::size_t head[256], end[256];
    std::size_t sum = 0;
    for (std::size_t d = 0; d < 256; ++d) {
      head[d] = sum;
      sum += count[d];
      end[d] = sum;
    }
    for (std::size_t d = 0; d < 256; ++d) {
      while (head[d] < end[d]) {
        SortItem v = a[head[d]];
        std::size_t k = digit(v);
        while (k != d) {
          std::swap(v, a[head[k]++]);
          k = digit(v);
        }
        a[head[d]++] = v;
      }
    }
    std::size_t start = 0;
    for (std::size_t d = 0; d < 256; ++d) {
      if (count[d] > 1) msd_by_prefix(a + start, count[d], byte - 1);
      start += count[d];
    }
    return;
  }
}

bool in_recno_order(const SortItem* items, std::size_t n) {
  for (std::size_t i = 1; i < n; ++i)
    if (items[i - 1].recno > items[i].recno) return false;
  return true;
}

// Key bytes off .. off+7 as a big-endian word, zero beyond the key's end
// (every key has the same length, so the padding keeps the byte order).
std::uint64_t key_word(const std::uint8_t* key, std::size_t off, std::size_t length) {
  if (off + 8 <= length) {
    const std::uint8_t* k = key + off;  // the compiler makes this one load
    return static_cast<std::uint64_t>(k[0]) << 56 | static_cast<std::uint64_t>(k[1]) << 48 |
           static_cast<std::uint64_t>(k[2]) << 40 | static_cast<std::uint64_t>(k[3]) << 32 |
           static_cast<std::uint64_t>(k[4]) << 24 | static_cast<std::uint64_t>(k[5]) << 16 |
           static_cast<std::uint64_t>(k[6]) << 8 | static_cast<std::uint64_t>(k[7]);
  }
  std::uint64_t w = 0;
  for (std::size_t k = off; k < length; ++k) w = (w << 8) | key[k];
  return w << (8 * (off + 8 - length));
}

// How many items ahead key bytes are fetched when items are walked in an
// order other than their keys' places.
constexpr std::size_t kAhead = 12;

// Stable sort by prefix of items whose prefixes take few values, as a
// group's next key word mostly does (the rest of a name, a first name): the
// values are found in a small table, put in order, and the items dealt out
// to them in one pass, instead of log n comparisons each.  False, with
// nothing changed, when there are more than kFewWords values.
constexpr std::size_t kFewWords = 256;
constexpr std::size_t kFewWordsMin = 64;  // smaller groups sort faster by comparison
bool sort_few_words(SortItem* items, std::size_t n, SortItem* scratch) {
  constexpr std::uint32_t kSlots = 1024;  // a power of two, four times kFewWords
  std::uint16_t slot_id[kSlots];           // value number + 1, 0 = empty
  std::uint64_t value[kFewWords];
  std::size_t at[kFewWords];
  std::memset(slot_id, 0, sizeof slot_id);
  std::size_t values = 0;
  // The slot holding w, or the empty one where it belongs.
  auto find = [&](std::uint64_t w) {
    std::uint32_t i = static_cast<std::uint32_t>((w * 0x9E3779B97F4A7C15ull) >> 54);
    while (slot_id[i] != 0 && value[slot_id[i] - 1] != w) i = (i + 1) & (kSlots - 1);
    return i;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t w = items[i].prefix;
    const std::uint32_t slot = find(w);
    if (slot_id[slot] == 0) {
      if (values == kFewWords) return false;
      value[values] = w;
      at[values] = 0;
      slot_id[slot] = static_cast<std::uint16_t>(++values);
    }
    ++at[slot_id[slot] - 1];
  }
  std::uint16_t order[kFewWords];
  for (std::size_t v = 0; v < values; ++v) order[v] = static_cast<std::uint16_t>(v);
  std::sort(order, order + values, [&](std::uint16_t x, std::uint16_t y) { return value[x] < value[y]; });
  std::size_t sum = 0;
  for (std::size_t r = 0; r < values; ++r) {
    const std::size_t c = at[order[r]];
    at[order[r]] = sum;
    sum += c;
  }
  for (std::size_t i = 0; i < n; ++i) scratch[at[slot_id[find(items[i].prefix)] - 1]++] = items[i];
  std::memcpy(items, scratch, n * sizeof(SortItem));
  return true;
}

// Groups of at least this many items take a radix pass, smaller ones are
// sorted by comparison (a radix pass costs its count table every time).
constexpr std::size_t kGroupRadixMin = 65536;
// Groups of at least this many items (and too few, or no scratch, for the
// radix pass) are sorted in place a byte at a time.
constexpr std::size_t kGroupMsdMin = 384;

// The n items share their key bytes before `off` and all carry the same
// prefix; they are in record-number order.  Sorts them by the key bytes from
// `off` on, then record number, one 8-byte word at a time: the word stands in
// the prefix field while its level sorts, and the shared value goes back
// afterwards.  Names share long beginnings, so this beats comparing the
// whole remainder byte by byte.  A level whose words all agree (many equal
// keys) or already ascend needs no sort at all, since record-number order is
// the tie order.  `local`: the keys are those copied together for the group
// (see sort_group_locally).
void sort_by_words(SortItem* items, std::size_t n, const KeyArea& area, std::size_t off, SortItem* scratch,
                   bool local);

// Each run of items with equal prefixes (the items sorted by prefix) sorted
// by its key bytes from `off` on.
void sort_ties(SortItem* items, std::size_t n, const KeyArea& area, std::size_t off, SortItem* scratch,
               bool local) {
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i + 1;
    while (j < n && items[j].prefix == items[i].prefix) ++j;
    if (j - i > 1) sort_by_words(items + i, j - i, area, off, scratch, local);
    i = j;
  }
}

// Room for the key bytes of one group copied together (with each item's own
// key index beside them).
constexpr std::size_t kLocalBytes = std::size_t{1} << 20;
std::uint8_t* local_room() {
  static const std::unique_ptr<std::uint8_t[]> room = std::make_unique<std::uint8_t[]>(kLocalBytes);
  return room.get();
}

// A group whose remaining key bytes fit the local room: they are copied
// there once (one pass over keys that lie anywhere), and every further level
// reads them from there instead of fetching the keys again for each word.
// Returns false when the group does not fit.
bool sort_group_locally(SortItem* items, std::size_t n, const KeyArea& area, std::size_t off,
                        SortItem* scratch) {
  const std::size_t length = area.to ? area.to : area.key_length;
  const std::size_t rest = length - off;
  if (n < 2 || n * (rest + 4) > kLocalBytes || n > 0xFFFFFFFFu) return false;
  std::uint8_t* room = local_room();
  auto* own = reinterpret_cast<std::uint32_t*>(room);
  std::uint8_t* keys = room + n * 4;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(area.key(items[i + kAhead]) + off);
    std::memcpy(keys + i * rest, area.key(items[i]) + off, rest);
    own[i] = items[i].index;
    items[i].index = static_cast<std::uint32_t>(i);
  }
  KeyArea here;
  here.base = keys;
  here.stride = rest;
  here.key_length = static_cast<std::uint16_t>(rest);
  here.key_type = area.key_type;
  sort_by_words(items, n, here, 0, scratch, true);
  for (std::size_t i = 0; i < n; ++i) items[i].index = own[items[i].index];
  return true;
}

void sort_by_words(SortItem* items, std::size_t n, const KeyArea& area, std::size_t off, SortItem* scratch,
                   bool local) {
  const std::size_t length = area.to ? area.to : area.key_length;
  // More than one word to go: the rest of the keys is copied together first.
  if (!local && off + 8 < length && sort_group_locally(items, n, area, off, scratch)) return;
  const std::uint64_t shared = items[0].prefix;
  for (; off < length; off += 8) {
    bool ascending = true;
    bool equal = true;
    std::uint64_t last = items[0].prefix = key_word(area.key(items[0]), off, length);
    for (std::size_t i = 1; i < n; ++i) {
      // The keys lie anywhere: fetch ahead.
      if (i + kAhead < n) __builtin_prefetch(area.key(items[i + kAhead]) + off);
      const std::uint64_t w = key_word(area.key(items[i]), off, length);
      items[i].prefix = w;
      if (w != last) equal = false;
      if (w < last) ascending = false;
      last = w;
    }
    if (equal) continue;
    // Both ways give the order (word, record number): the radix pass is
    // stable and the items came in record-number order.
    const bool dealt = !ascending && scratch && n >= kFewWordsMin && n < kGroupRadixMin &&
                       sort_few_words(items, n, scratch);
    if (!ascending && !dealt) {
      if (n >= kGroupRadixMin && scratch)
        radix_by_prefix(items, n, scratch);
      else if (n >= kGroupMsdMin)
        msd_by_prefix(items, n, 7);
      else
        std::sort(items, items + n, PrefixLess{});
    }
    if (off + 8 < length) sort_ties(items, n, area, off + 8, scratch, local);
    break;
  }
  for (std::size_t i = 0; i < n; ++i) items[i].prefix = shared;
}

}  // namespace

std::uint64_t key_hash(const std::uint8_t* key, std::size_t length) {
  // Two lanes of words, so the multiplications overlap; keys of 8 bytes or
  // more end with the word on their last 8 bytes.
  std::uint64_t a = 0x9E3779B97F4A7C15ull ^ length, b = 0xC2B2AE3D27D4EB4Full;
  if (length >= 8) {
    std::size_t i = 0;
    for (; i + 16 < length; i += 16) {
      a = (a ^ load_word(key + i)) * 0xBF58476D1CE4E5B9ull;
      b = (b ^ load_word(key + i + 8)) * 0x94D049BB133111EBull;
      a ^= a >> 29;
      b ^= b >> 31;
    }
    if (i + 8 < length) {
      a = (a ^ load_word(key + i)) * 0xBF58476D1CE4E5B9ull;
      a ^= a >> 29;
    }
    b = (b ^ load_word(key + length - 8)) * 0x94D049BB133111EBull;
    b ^= b >> 31;
  } else {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < length; ++i) w = (w << 8) | key[i];
    a = (a ^ w) * 0xBF58476D1CE4E5B9ull;
  }
  std::uint64_t h = (a ^ (b * 0xFF51AFD7ED558CCDull));
  h ^= h >> 32;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 29);
}

std::uint32_t group_slots_for(std::uint32_t groups) {
  std::uint32_t s = 16;
  while (s < 2ull * groups) s <<= 1;
  return s;
}

void order_groups(SortItem* groups, std::size_t group_count, const KeyArea& area, SortItem* scratch,
                  Arrival* arrivals, std::size_t n, bool recnos_ascending, std::uint32_t* rank,
                  std::uint32_t* ends, std::uint32_t* out) {
  sort_items(groups, group_count, area, scratch);
  for (std::size_t r = 0; r < group_count; ++r) {
    rank[groups[r].recno] = static_cast<std::uint32_t>(r);
    ends[r] = 0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t g = rank[arrivals[i].group];
    arrivals[i].group = g;
    ++ends[g];
  }
  std::uint32_t sum = 0;
  for (std::size_t r = 0; r < group_count; ++r) {
    const std::uint32_t c = ends[r];
    ends[r] = sum;
    sum += c;
  }
  // Arrival order within a group: record-number order when they came so.
  for (std::size_t i = 0; i < n; ++i) out[ends[arrivals[i].group]++] = arrivals[i].recno;
  if (!recnos_ascending) {
    std::uint32_t b = 0;
    for (std::size_t r = 0; r < group_count; ++r) {
      std::sort(out + b, out + ends[r]);
      b = ends[r];
    }
  }
}

int compare_item_keys(const SortItem& a, const SortItem& b, const KeyArea& area) {
  if (area.key_type != kKeyCharacter) return a.prefix < b.prefix ? -1 : (a.prefix > b.prefix ? 1 : 0);
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  if (area.key_length <= 8) return 0;
  return std::memcmp(area.key(a) + 8, area.key(b) + 8, area.key_length - 8);
}

void KeySpread::narrow(KeyArea& area) const {
  if (!have_ || area.key_type != kKeyCharacter) return;
  const std::uint16_t length = area.key_length;
  auto differs = [&](std::size_t p) {
    if (p < std::size_t(length) / 8 * 8) return ((diff_[p / 8] >> (8 * (p % 8))) & 0xFF) != 0;
    return tail_diff_[p % 8] != 0;
  };
  std::size_t from = 0, to = length;
  while (from < to && !differs(from)) ++from;
  while (to > from && !differs(to - 1)) --to;
  if (from == to) {  // all keys equal: the record numbers decide
    from = 0;
    to = length < 8 ? length : 8;
  }
  area.from = static_cast<std::uint16_t>(from);
  area.to = static_cast<std::uint16_t>(to);
}

void sort_items(SortItem* items, std::size_t n, const KeyArea& area, SortItem* scratch) {
  if (n < 2) return;
  const std::size_t from = area.from;
  const std::size_t to = area.to ? area.to : area.key_length;
  std::size_t rest = area.key_type == kKeyCharacter && to > from + 8 ? to - from - 8 : 0;
  // First by (prefix, record number): a stable radix pass when a large batch
  // arrives in record-number order, else by comparison.  That settles
  // everything but equal prefixes, whose groups (each in record-number order
  // now) are then sorted by their remaining key bytes.
  if (n >= 4096 && scratch && in_recno_order(items, n))
    radix_by_prefix(items, n, scratch);
  else if (n >= 4096)
    msd_by_prefix(items, n, 7);
  else
    std::sort(items, items + n, PrefixLess{});
  if (!rest) return;
  sort_ties(items, n, area, from + 8, scratch, false);
}

}  // namespace zam
