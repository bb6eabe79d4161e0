#include "runtime/index/index_seek.hpp"

#include <cstring>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/index/index_control_block.hpp"
#include "runtime/index/index_navigation.hpp"
#include "runtime/index/index_tree.hpp"
#include "runtime/index/key_type.hpp"
#include "runtime/index/shared_index.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

namespace {

class SeekComparer : public EntryComparer {
 public:
  SeekComparer(SeekCompareFn fn, const std::uint8_t* search, std::uint16_t kl) : fn_(fn), s_(search), kl_(kl) {}
  int compare(const std::uint8_t* entry, bool*) const override { return fn_(s_, entry_key(entry), kl_); }

 private:
  SeekCompareFn fn_;
  const std::uint8_t* s_;
  std::uint16_t kl_;
};

}  // namespace

int seek_compare(const std::uint8_t* s, const std::uint8_t* k, std::uint16_t len) {
  std::uint16_t i = 0;
  for (; i < len; ++i) {
    if (s[i] == 0) break;
    if (s[i] != k[i]) return s[i] < k[i] ? -1 : 1;
  }
  if (i == len) {
    // The key is used up; the rest of the search string must be blanks.
    const std::uint8_t* r = s + i;
    while (*r == ' ') ++r;
    return *r == 0 ? 0 : 1;
  }
  // The search string ended inside the key.
  for (std::uint16_t j = i; j < len; ++j) {
    if (k[j] == ' ') continue;
    if (k[j] == 0) return 0;
    return settings.exact_on ? -1 : 0;
  }
  return 0;
}

void seek(SeekCompareFn compare, std::uint16_t, const void* search, TableDef& table) {
  WorkArea& area = work_area_of(table);
  if (area.order == 0 || area.order > area.index_count || !area.indexes[area.order - 1]) {
    runtime_error(287);
    return;
  }
  if (!compare) compare = seek_compare;
  IndexControlBlock& icb = *area.indexes[area.order - 1];
  area.bof = 0;
  flush_record(area);
  invalidate_positions(area);
  settings.found_flag = 0;
  SharedOperation op(icb);
  if (!tree_usable(icb)) return;
  tree_begin_operation(icb);
  const auto* s = static_cast<const std::uint8_t*>(search);
  SeekComparer cmp(compare, s, icb.key_length);
  tree_search(icb, cmp, false);
  std::uint32_t recno = kEndRecord;
  bool equal = false;
  if (tree_settle_forward(icb)) {
    std::uint8_t key[kMaxCharacterKey + 8];
    recno = tree_entry_recno(icb, key);
    equal = compare(s, key, icb.key_length) == 0;
  } else {
    icb.leaf_position = 0;
  }
  if (equal && recno != kEndRecord) {
    area.recno = recno;
    if ((settings.deleted_on || area.filter_on) && !record_visible(area, table)) {
      // The next visible record in key order counts only if it still matches.
      skip_records(table, 1);
      if (area.recno != kEndRecord && icb.leaf_position != 0) {
        std::uint8_t key[kMaxCharacterKey + 8];
        tree_entry_recno(icb, key);
        if (compare(s, key, icb.key_length) == 0) {
          settings.found_flag = 1;
          return;
        }
      }
      if (settings.near_on) return;  // left on the next visible record
      icb.leaf_position = 0;
      area.recno = kEndRecord;
      return;
    }
    settings.found_flag = 1;
    return;
  }
  if (settings.near_on && !(equal && recno == kEndRecord)) {
    area.recno = recno;
    if (recno == kEndRecord) icb.leaf_position = 0;
    return;
  }
  icb.leaf_position = 0;
  area.recno = kEndRecord;
}

}  // namespace zam
