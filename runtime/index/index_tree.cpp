#include "runtime/index/index_tree.hpp"

#include <cstring>

#include "runtime/core/runtime_error.hpp"
#include "runtime/index/index_format.hpp"
#include "runtime/index/key_type.hpp"

namespace zam {

namespace {

constexpr std::uint32_t kMaxDepth = kMaxPathEntries - 1;  // ten levels

std::uint16_t entry_size(const IndexControlBlock& icb) { return icb.header.entry_size; }

std::uint32_t depth(const IndexControlBlock& icb) { return icb.path_depth / 4u; }

void set_depth(IndexControlBlock& icb, std::uint32_t d) { icb.path_depth = static_cast<std::uint16_t>(d * 4); }

// A page's type and count must be possible; branch pages hold at least one
// entry.  Returns false (after 286) when they are not.
bool page_sound(const IndexControlBlock& icb, const std::uint8_t* p) {
  std::uint16_t t = page_type(p), n = page_count(p);
  if ((t != kBranchPage && t != kLeafPage) || n > max_entries_in_page(entry_size(icb)) ||
      (t == kBranchPage && n == 0)) {
    runtime_error(286);
    return false;
  }
  return true;
}

// Asks the processor to fetch entry k (1-based) of a page: its pointer, key
// and record number span at most two cache lines.
inline void prefetch_entry(const std::uint8_t* p, std::uint16_t es, std::uint32_t k) {
  const std::uint8_t* e = page_entry(p, es, k);
  __builtin_prefetch(e);
  __builtin_prefetch(e + es - 1);
}

bool push(IndexControlBlock& icb, std::uint32_t offset, std::uint16_t position = 0) {
  std::uint32_t d = depth(icb) + 1;
  if (d > kMaxDepth) {
    runtime_error(286);
    return false;
  }
  icb.page_path[d] = offset;
  icb.path_position[d] = position;
  set_depth(icb, d);
  return true;
}

void reset_path(IndexControlBlock& icb) {
  icb.page_path[0] = 0xFFFFFFFFu;
  set_depth(icb, 0);
  push(icb, icb.header.root_offset);
}

// Descends from the page on top of the path along first (last) entries down
// to a leaf.
bool descend_edge(IndexControlBlock& icb, bool last) {
  for (;;) {
    std::uint32_t off = icb.page_path[depth(icb)];
    PageRef ref(icb, off);
    const std::uint8_t* p = ref.data();
    if (!page_sound(icb, p)) return false;
    if (page_type(p) == kLeafPage) {
      icb.leaf_offset = off;
      return true;
    }
    std::uint16_t k = last ? page_count(p) : 1;
    if (!push(icb, entry_pointer(page_entry(p, entry_size(icb), k)), k)) return false;
  }
}

bool spend_step(IndexControlBlock& icb) {
  if (icb.walk_budget == 0) {
    runtime_error(286);
    return false;
  }
  --icb.walk_budget;
  return true;
}

// Position (1-based) of the child `child` in branch page `p`, 0 if absent.
std::uint16_t position_of_child(const IndexControlBlock& icb, const std::uint8_t* p, std::uint32_t child) {
  std::uint16_t n = page_count(p);
  for (std::uint16_t k = 1; k <= n; ++k)
    if (entry_pointer(page_entry(p, entry_size(icb), k)) == child) return k;
  return 0;
}

// Steps to the neighbouring leaf; `forward` chooses the direction.
bool step_leaf(IndexControlBlock& icb, bool forward) {
  if (!spend_step(icb)) return false;
  std::uint32_t saved[kMaxPathEntries];
  std::uint16_t saved_pos[kMaxPathEntries];
  std::memcpy(saved, icb.page_path, sizeof saved);
  std::memcpy(saved_pos, icb.path_position, sizeof saved_pos);
  std::uint16_t saved_depth = icb.path_depth;
  std::uint32_t saved_leaf = icb.leaf_offset;
  for (;;) {
    std::uint32_t d = depth(icb);
    if (d <= 1) {  // the root itself: no neighbour
      std::memcpy(icb.page_path, saved, sizeof saved);
      std::memcpy(icb.path_position, saved_pos, sizeof saved_pos);
      icb.path_depth = saved_depth;
      icb.leaf_offset = saved_leaf;
      return false;
    }
    std::uint32_t child = icb.page_path[d];
    std::uint32_t parent = icb.page_path[d - 1];
    set_depth(icb, d - 1);
    std::uint32_t next_child = 0;
    std::uint16_t next_q = 0;
    {
      PageRef ref(icb, parent);
      const std::uint8_t* p = ref.data();
      if (!page_sound(icb, p)) return false;
      if (page_type(p) != kBranchPage) {
        runtime_error(286);
        return false;
      }
      // The entry that led down here, if it still does; else search.
      std::uint16_t q = icb.path_position[d];
      if (q < 1 || q > page_count(p) || entry_pointer(page_entry(p, entry_size(icb), q)) != child)
        q = position_of_child(icb, p, child);
      if (q == 0) {
        runtime_error(286);
        return false;
      }
      if (forward ? q >= page_count(p) : q <= 1) continue;  // go up one more level
      next_q = static_cast<std::uint16_t>(forward ? q + 1 : q - 1);
      next_child = entry_pointer(page_entry(p, entry_size(icb), next_q));
    }
    if (!push(icb, next_child, next_q)) return false;
    if (!descend_edge(icb, !forward)) return false;
    if (icb.leaf_offset == saved_leaf) {
      // The neighbour of a leaf is the leaf itself: a damaged parent.
      runtime_error(286);
      return false;
    }
    return true;
  }
}

}  // namespace

std::uint16_t tree_capacity(const IndexControlBlock& icb) {
  std::uint16_t formula = page_capacity_for(entry_size(icb));
  std::uint16_t c = icb.header.capacity;
  return (c >= 2 && c <= formula) ? c : formula;
}

bool tree_usable(IndexControlBlock& icb) {
  std::uint16_t es = entry_size(icb);
  if (es < 9 || es > kMaxCharacterKey + 8) {
    runtime_error(286);
    return false;
  }
  icb.key_length = static_cast<std::uint16_t>(es - 8);
  return true;
}

void tree_begin_operation(IndexControlBlock& icb) {
  icb.walk_budget = icb.file_pages + 2;
}

SearchResult tree_search(IndexControlBlock& icb, const EntryComparer& cmp, bool exact) {
  SearchResult r;
  reset_path(icb);
  std::uint16_t es = entry_size(icb);
  for (;;) {
    std::uint32_t off = icb.page_path[depth(icb)];
    PageRef ref(icb, off);
    const std::uint8_t* p = ref.data();
    if (!page_sound(icb, p)) return r;
    bool leaf = page_type(p) == kLeafPage;
    std::uint16_t n = page_count(p);
    if (leaf) r.key_equal = false;
    std::uint32_t lo = 0, hi = n + 1u;
    bool met = false;
    if (n > 0) prefetch_entry(p, es, hi / 2);
    while (hi - lo > 1) {
      std::uint32_t mid = (lo + hi) / 2;
      // The next probe is the middle of (lo, mid) or of (mid, hi): both are
      // fetched while this one compares, since a page of a large index is
      // seldom in the processor's cache and each probe would otherwise wait
      // for memory in turn.
      if (mid - lo > 1) prefetch_entry(p, es, (lo + mid) / 2);
      if (hi - mid > 1) prefetch_entry(p, es, (mid + hi) / 2);
      bool keq = false;
      int c = cmp.compare(page_entry(p, es, mid), leaf ? &keq : nullptr);
      if (keq) r.key_equal = true;
      if (c < 0) {
        hi = mid;
      } else if (c > 0) {
        lo = mid;
      } else {
        met = true;
        hi = mid;
        if (exact) break;
      }
    }
    if (leaf) {
      icb.leaf_offset = off;
      icb.leaf_position = static_cast<std::uint16_t>(hi);
      r.found = met;
      return r;
    }
    if (hi > n) hi = n;  // every separator smaller: only in a damaged tree
    icb.branch_offset = off;
    icb.branch_position = static_cast<std::uint16_t>(hi);
    if (!push(icb, entry_pointer(page_entry(p, es, hi)), static_cast<std::uint16_t>(hi))) return r;
  }
}

void tree_first_leaf(IndexControlBlock& icb) {
  reset_path(icb);
  descend_edge(icb, false);
}

void tree_last_leaf(IndexControlBlock& icb) {
  reset_path(icb);
  descend_edge(icb, true);
}

bool tree_next_leaf(IndexControlBlock& icb) { return step_leaf(icb, true); }
bool tree_prev_leaf(IndexControlBlock& icb) { return step_leaf(icb, false); }

std::uint16_t tree_leaf_count(IndexControlBlock& icb) {
  PageRef ref(icb, icb.leaf_offset);
  if (!page_sound(icb, ref.data())) return 0;
  return page_count(ref.data());
}

bool tree_settle_forward(IndexControlBlock& icb) {
  while (icb.leaf_position > tree_leaf_count(icb)) {
    if (!tree_next_leaf(icb)) return false;
    icb.leaf_position = 1;
  }
  return icb.leaf_position >= 1;
}

bool tree_leaf_recno(IndexControlBlock& icb, std::int64_t position, std::uint16_t* count, std::uint32_t* recno) {
  PageRef ref(icb, icb.leaf_offset);
  const std::uint8_t* p = ref.data();
  *count = 0;
  if (!page_sound(icb, p)) return false;
  *count = page_count(p);
  if (position < 1 || position > *count) return false;
  *recno = entry_recno(page_entry(p, entry_size(icb), static_cast<std::uint32_t>(position)), icb.key_length);
  return true;
}

std::uint32_t tree_entry_recno(IndexControlBlock& icb, std::uint8_t* key) {
  PageRef ref(icb, icb.leaf_offset);
  const std::uint8_t* p = ref.data();
  if (!page_sound(icb, p) || icb.leaf_position < 1 || icb.leaf_position > page_count(p)) {
    runtime_error(286);
    return kEndRecord;
  }
  const std::uint8_t* e = page_entry(p, entry_size(icb), icb.leaf_position);
  if (key) std::memcpy(key, entry_key(e), icb.key_length);
  return entry_recno(e, icb.key_length);
}

namespace {

// Inserts `entry` at 0-based position `pos` of the page on path level `d`,
// splitting it (and its ancestors) when it overflows.
void insert_at_level(IndexControlBlock& icb, std::uint32_t d, std::uint16_t pos, const std::uint8_t* entry) {
  std::uint16_t es = entry_size(icb);
  std::uint16_t kl = icb.key_length;
  std::uint16_t cap = tree_capacity(icb);
  std::uint32_t p_off = icb.page_path[d];
  PageRef pref(icb, p_off);
  std::uint8_t* p = pref.data();
  if (!page_sound(icb, p)) return;
  std::uint16_t n = page_count(p);
  if (pos > n || n + 1u > max_entries_in_page(es)) {
    runtime_error(286);
    return;
  }
  std::uint8_t* at = p + kPageHeaderBytes + pos * es;
  std::memmove(at + es, at, static_cast<std::size_t>(n - pos) * es);
  std::memcpy(at, entry, es);
  ++n;
  set_page_count(p, n);
  pref.changed();
  if (n <= cap) return;

  // Split: the new page Q takes the first half and goes before P.
  PageRef qref(icb);
  std::uint8_t* q = qref.data();
  std::uint32_t q_off = qref.new_offset();
  std::uint16_t left = static_cast<std::uint16_t>((n + 1) / 2);
  std::uint16_t right = static_cast<std::uint16_t>(n / 2);
  std::memcpy(q, p, kPageHeaderBytes);
  std::memcpy(q + kPageHeaderBytes, p + kPageHeaderBytes, static_cast<std::size_t>(left) * es);
  set_page_count(q, left);
  std::memmove(p + kPageHeaderBytes, p + kPageHeaderBytes + static_cast<std::size_t>(left) * es,
               static_cast<std::size_t>(right) * es);
  set_page_count(p, right);
  qref.changed();
  pref.changed();

  std::uint8_t q_entry[kMaxCharacterKey + 8];
  const std::uint8_t* q_last = page_entry(q, es, left);
  encode_entry(q_entry, q_off, entry_key(q_last), kl, entry_recno(q_last, kl));

  std::uint32_t parent = icb.page_path[d - 1];
  if (parent == 0xFFFFFFFFu) {
    // P was the root: a new root T above Q and P.
    PageRef tref(icb);
    std::uint8_t* t = tref.data();
    std::uint32_t t_off = tref.new_offset();
    std::memcpy(t, q, kPageHeaderBytes);
    ix_put16(t, kBranchPage);
    set_page_count(t, 2);
    ix_put32(t + 4, 0xFFFFFFFFu);
    std::memcpy(page_entry(t, es, 1), q_entry, es);
    const std::uint8_t* p_last = page_entry(p, es, right);
    encode_entry(page_entry(t, es, 2), p_off, entry_key(p_last), kl, entry_recno(p_last, kl));
    tref.changed();
    icb.header.root_offset = t_off;
    ix_put32(icb.header_copy + 0x08, t_off);
    PageRef href(icb, 0);
    std::memcpy(href.data(), icb.header_copy, kIndexHeaderBytes);
    href.changed();
    return;
  }
  std::uint16_t qpos;
  {
    PageRef par(icb, parent);
    if (!page_sound(icb, par.data()) || page_type(par.data()) != kBranchPage) {
      runtime_error(286);
      return;
    }
    qpos = position_of_child(icb, par.data(), p_off);
  }
  if (qpos == 0) {
    runtime_error(286);
    return;
  }
  icb.leaf_position = 0;
  insert_at_level(icb, d - 1, static_cast<std::uint16_t>(qpos - 1), q_entry);
}

}  // namespace

void tree_insert(IndexControlBlock& icb, const std::uint8_t* key, std::uint32_t recno) {
  std::uint8_t e[kMaxCharacterKey + 8];
  encode_entry(e, recno, key, icb.key_length, recno);
  if (icb.leaf_position < 1) {
    runtime_error(286);
    return;
  }
  std::uint32_t d = depth(icb);
  if (d < 2 || icb.page_path[d] != icb.leaf_offset) {
    runtime_error(286);
    return;
  }
  insert_at_level(icb, d, static_cast<std::uint16_t>(icb.leaf_position - 1), e);
}

void tree_delete(IndexControlBlock& icb) {
  PageRef ref(icb, icb.leaf_offset);
  std::uint8_t* p = ref.data();
  if (!page_sound(icb, p)) return;
  std::uint16_t n = page_count(p), k = icb.leaf_position;
  if (page_type(p) != kLeafPage || k < 1 || k > n) {
    runtime_error(286);
    return;
  }
  std::uint16_t es = entry_size(icb);
  std::uint8_t* at = p + kPageHeaderBytes + static_cast<std::size_t>(k - 1) * es;
  std::memmove(at, at + es, static_cast<std::size_t>(n - k) * es);
  set_page_count(p, static_cast<std::uint16_t>(n - 1));
  ref.changed();
}

}  // namespace zam
