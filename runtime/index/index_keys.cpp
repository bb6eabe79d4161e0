#include "runtime/index/index_keys.hpp"

#include <cstring>

#include "runtime/core/runtime_error.hpp"
#include "runtime/index/index_format.hpp"
#include "runtime/table/field_binding.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

const std::uint8_t* compute_current_key(IndexControlBlock& icb, WorkArea& area) {
  IndexDescriptor& d = *icb.descriptor;
  if (stored_key_length(d) != icb.key_length || !d.key_buffer) {
    runtime_error(286);
    std::memset(d.saved_key, 0, sizeof d.saved_key);
    return d.saved_key;
  }
  if (d.compute_key) {
    d.compute_key(d.key_buffer);
  } else if (d.single_field && d.field_binding) {
    RecordRef r = current_record(area);
    std::uint16_t w = d.field_binding->width;
    if (r.bytes) std::memcpy(d.key_buffer, r.bytes + d.field_binding->record_offset, w);
    else std::memset(d.key_buffer, 0, w);
    d.key_buffer[w] = 0;
  } else {
    std::memset(d.key_buffer, 0, d.key_length);
  }
  return d.key_buffer;
}

int EntryKeyComparer::compare(const std::uint8_t* entry, bool* keys_equal) const {
  const IndexDescriptor& d = *icb_.descriptor;
  if (d.entry_compare) {
    bool eq = false;
    int c = d.entry_compare(key_, recno_, entry, icb_.key_length, &eq);
    if (keys_equal && eq) *keys_equal = true;
    return c;
  }
  int c = compare_keys(icb_.key_type, key_, entry_key(entry), icb_.key_length);
  if (c != 0) return c;
  if (keys_equal) *keys_equal = true;
  std::uint32_t r = entry_recno(entry, icb_.key_length);
  return recno_ < r ? -1 : (recno_ > r ? 1 : 0);
}

int KeyOnlyComparer::compare(const std::uint8_t* entry, bool* keys_equal) const {
  int c = compare_keys(icb_.key_type, key_, entry_key(entry), icb_.key_length);
  if (c == 0 && keys_equal) *keys_equal = true;
  return c;
}

}  // namespace zam
