#pragma once
// SEEK / FIND in the controlling index.
//
// seek descends from the root with `compare` (seek_compare for translated
// programs), takes the first entry not smaller than the search key, and
// positions the table:
//   found and visible            -> that record, found_flag 1;
//   found but invisible (SET DELETED / filter) -> the next visible record in
//     key order; found only if its key still compares equal;
//   not found, near_on 1         -> the candidate's record (end of file for the
//     end marker), found_flag 0;
//   not found, near_on 0         -> end of file, found_flag 0.
// Errors: 261/269 work_area_of; 287 no controlling index; 286 damaged tree.
#include <cstdint>

namespace zam {

struct TableDef;

// Result of comparing a search string S with an entry key K: <0 S<K, 0 S=K,
// >0 S>K.
using SeekCompareFn = int (*)(const std::uint8_t* search, const std::uint8_t* key,
                              std::uint16_t key_length);

// The SEEK string comparison: bytes unsigned until S ends or a byte differs;
// S longer than K matches when its rest is blanks; S shorter matches when K
// goes on with blanks or a zero byte, otherwise (a prefix) only while
// exact_on is 0.  `search` is NUL-terminated.
int seek_compare(const std::uint8_t* search, const std::uint8_t* key, std::uint16_t key_length);

// SEEK `search` (NUL-terminated for seek_compare; for numeric and date keys a
// compare routine of the program may read it as it likes).  key_type is not
// used.  Sets the table's recno and settings.found_flag.
void seek(SeekCompareFn compare, std::uint16_t key_type, const void* search, TableDef& table);

}  // namespace zam
