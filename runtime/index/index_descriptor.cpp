#include "runtime/index/index_descriptor.hpp"

#include <cstring>

#include "runtime/core/settings.hpp"
#include "runtime/index/field_cursor_state.hpp"
#include "runtime/index/index_format.hpp"
#include "runtime/table/field_binding.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

std::uint16_t stored_key_length(const IndexDescriptor& index) {
  if (index.single_field == 1 && index.key_type == kKeyCharacter && index.key_length > 0)
    return static_cast<std::uint16_t>(index.key_length - 1);
  return index.key_length;
}

int character_entry_compare(const std::uint8_t* key, std::uint32_t recno, const std::uint8_t* entry,
                            std::uint16_t key_length, bool* keys_equal) {
  int c = std::memcmp(key, entry_key(entry), key_length);
  if (c != 0) return c;
  if (keys_equal) *keys_equal = true;
  std::uint32_t r = entry_recno(entry, key_length);
  return recno < r ? -1 : (recno > r ? 1 : 0);
}

NextKey compiled_next_key(IndexDescriptor& index) {
  TableDef* t = settings.current_table;
  NextKey k;
  if (!t || eof(t)) return k;
  if (index.compute_key) index.compute_key(index.key_buffer);
  k.end = false;
  k.recno = recno_of(t);
  k.key = index.key_buffer;
  k.length = index.key_length;
  skip_records(*t, 1);
  return k;
}

FieldCursorState field_cursor_state;

void field_cursor_start(WorkArea& area, const IndexDescriptor& index) {
  FieldCursorState& s = field_cursor_state;
  s.area = &area;
  s.record_count = area.header.record_count;
  s.record_length = area.header.record_length;
  s.field_offset = index.field_binding ? index.field_binding->record_offset : 0;
  s.key_length = index.field_binding ? index.field_binding->width : stored_key_length(index);
  s.next_recno = 1;
  s.available = 0;
  s.ref = nullptr;
}

NextKey field_cursor(IndexDescriptor& index) {
  FieldCursorState& s = field_cursor_state;
  NextKey k;
  if (!s.area) return k;
  if (s.available == 0) {
    if (s.next_recno > s.record_count) return k;
    s.area->recno = s.next_recno;
    RecordRef r = current_record(*s.area);
    if (!r.bytes) return k;
    // The block may reach past the last record: those slots are not records.
    std::uint32_t left = s.record_count - s.next_recno + 1;
    s.available = r.count < left ? r.count : left;
    s.ref = reinterpret_cast<const std::uint8_t*>(r.bytes);
  }
  k.end = false;
  k.recno = s.next_recno++;
  k.key = s.ref + s.field_offset;
  k.length = s.key_length;
  s.ref += s.record_length;
  --s.available;
  return k;
}

void set_index_name(const char* name, IndexDescriptor& index) {
  std::size_t n = 0;
  while (name && name[n] && n < sizeof index.file_name - 1) {
    index.file_name[n] = name[n];
    ++n;
  }
  index.file_name[n] = '\0';
}

}  // namespace zam
