#pragma once
// IndexDescriptor: how a translated program declares an index.
//
// One static record per index that the program names (INDEX ON ... TO,
// SET INDEX TO).  The program fills the declared fields; the runtime writes
// only `icb` and `saved_key`.  Example (key UPPER(lname + fname), 51 bytes
// including the key text's terminating zero):
//
//   std::uint8_t name_key[52];
//   void name_compute_key(std::uint8_t* key) { ... fetch, upper, pad ... }
//   IndexDescriptor name_index{.key_type = kKeyCharacter, .key_length = 51,
//       .key_buffer = name_key, .compute_key = name_compute_key,
//       .entry_compare = character_entry_compare, .file_name = "name.zix"};
//
// next_key protocol (the build's source of keys)
//   Called repeatedly while the table is positioned on the next record to be
//   indexed.  Returns either `end = true` (no records left) or the record
//   number, a reference to its key bytes and their count, and before it
//   returns it advances the table by one record in natural order.  Left null,
//   the runtime uses `compiled_next_key` (single_field 0) or `field_cursor`
//   (single_field 1), which is what a translated program would write.
//
// Single-field keys: when the key is one character field of the table,
// `single_field` = 1 and `field_binding` names the field's value buffer's
// binding; the build may then read key bytes straight from the records, and
// the file holds only the field's bytes: stored key length = key_length - 1
// (the text's terminating zero is not stored), entry size = key_length + 7.
// Otherwise stored key length = key_length.
//
// Callbacks work on the current table (the build makes the indexed table
// current) and keep nothing of the runtime's.
#include <cstdint>

#include "runtime/index/key_type.hpp"

namespace zam {

struct FieldBinding;
struct IndexControlBlock;
struct IndexDescriptor;

// One answer of next_key.
struct NextKey {
  bool end = true;            // no records left
  std::uint32_t recno = 0;    // 1-based record number
  const std::uint8_t* key = nullptr;
  std::uint16_t length = 0;   // bytes at `key`
};

using NextKeyFn = NextKey (*)(IndexDescriptor& index);
// Evaluates the key expression for the current record of the current table
// into `key_buffer` (key_length bytes; one more byte is available).
using ComputeKeyFn = void (*)(std::uint8_t* key_buffer);
// Compares (key, recno) with the entry at `entry` (layout of index_format.hpp:
// pointer, key, recno); sets *keys_equal to true when the keys are equal.
// Result negative, 0 or positive.
using EntryCompareFn = int (*)(const std::uint8_t* key, std::uint32_t recno,
                               const std::uint8_t* entry, std::uint16_t key_length,
                               bool* keys_equal);

// Longest key_length a descriptor may declare (character keys of 120 bytes
// stored, plus the terminating zero of a single-field key).
inline constexpr std::uint16_t kMaxDescriptorKey = kMaxCharacterKey + 1;

struct IndexDescriptor {
  IndexControlBlock* icb = nullptr;   // runtime: control block while open
  std::uint16_t key_type = kKeyCharacter;
  std::uint16_t key_length = 0;       // bytes compute_key leaves in key_buffer
  std::uint16_t single_field = 0;     // 1: key is one character field
  FieldBinding* field_binding = nullptr;  // that field (single_field 1)
  NextKeyFn next_key = nullptr;       // null: compiled_next_key / field_cursor
  std::uint8_t* key_buffer = nullptr; // key_length + 1 bytes, the program's
  ComputeKeyFn compute_key = nullptr;
  EntryCompareFn entry_compare = nullptr;  // null: the key type's standard one
  char file_name[80] = {};            // as written in the program, NUL-terminated
  std::uint8_t saved_key[kMaxDescriptorKey + 1] = {};  // runtime: key before a change
};

// Key bytes actually stored in the file for this descriptor.
std::uint16_t stored_key_length(const IndexDescriptor& index);

// Standard entry comparisons (key bytes unsigned, then record number).
int character_entry_compare(const std::uint8_t* key, std::uint32_t recno,
                            const std::uint8_t* entry, std::uint16_t key_length,
                            bool* keys_equal);

// The next_key a translated program writes for an expression key: at end of
// file of the current table the end signal; otherwise compute_key, take the
// record number, skip one record, return {recno, key_buffer, key_length}.
NextKey compiled_next_key(IndexDescriptor& index);

// The runtime's next_key for single-field keys: walks records 1..count of the
// current table in natural order through its block cache, handing out the
// field's bytes inside the cached records (width bytes).  Deleted records and
// filters are not looked at.  Its state is set up by every build.
NextKey field_cursor(IndexDescriptor& index);

// SET INDEX TO / INDEX ON ... TO with a name computed at run time: copies the
// NUL-terminated name (at most 79 characters) into file_name.
void set_index_name(const char* name, IndexDescriptor& index);

}  // namespace zam
