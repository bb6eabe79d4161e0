#pragma once
// The single state of field_cursor, set up by every build (builds are not
// re-entrant: a next_key callback must not start another build).
#include <cstdint>

namespace zam {

struct IndexDescriptor;
struct WorkArea;

struct FieldCursorState {
  WorkArea* area = nullptr;
  std::uint32_t record_count = 0;
  std::uint16_t record_length = 0;
  std::uint16_t field_offset = 0;   // the field's place in the record
  std::uint16_t key_length = 0;     // the field's width
  std::uint32_t next_recno = 1;
  std::uint32_t available = 0;      // records left in the current cache block
  const std::uint8_t* ref = nullptr;
};

extern FieldCursorState field_cursor_state;

// Starts the cursor over `area` for the descriptor's field.
void field_cursor_start(WorkArea& area, const IndexDescriptor& index);

}  // namespace zam
