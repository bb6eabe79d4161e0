#pragma once
// Key types of index files and their order.
//
// A key is an opaque byte string of fixed length; how two keys compare
// depends only on the key type code.  Entries are ordered by key, then by
// record number (unsigned), so (key, record number) is unique in an index.
//
// | code | key                      | length   | order                    |
// |  4   | character string         | declared | bytes unsigned, no folding|
// |  5   | date: day, month, year16 | 4        | year, month, day         |
// |  8   | 16-bit unsigned          | 2        | unsigned                 |
// |  9   | 16-bit signed            | 2        | signed                   |
// | 10   | 32-bit unsigned          | 4        | unsigned                 |
// | 11   | 32-bit signed            | 4        | signed                   |
// | 12   | IEEE 754 double          | 8        | numeric                  |
// Every index ends with one end-marker entry: the type's end-marker key and
// record number FFFFFFFFh, greater than every real entry.
#include <cstdint>

namespace zam {

enum KeyTypeCode : std::uint16_t {
  kKeyCharacter = 4,
  kKeyDate = 5,
  kKeyUnsigned16 = 8,
  kKeySigned16 = 9,
  kKeyUnsigned32 = 10,
  kKeySigned32 = 11,
  kKeyReal = 12,
};

// Character keys are at most this long (the all-FFh end-marker constant).
inline constexpr std::uint16_t kMaxCharacterKey = 120;

// True when `code` can be indexed with keys of `length` bytes (character:
// 1..120; the others exactly their fixed width).
bool key_type_valid(std::uint16_t code, std::uint16_t length);

// Three-way comparison of two keys of one type (negative, 0, positive).
// `code` must be valid (key_type_valid).
int compare_keys(std::uint16_t code, const std::uint8_t* a,
                 const std::uint8_t* b, std::uint16_t length);

// Writes the end-marker key of the type (`length` bytes) into `out`.
void end_marker_key(std::uint16_t code, std::uint16_t length, std::uint8_t* out);

// An order-preserving 64-bit image of the key's leading bytes: for every
// type but character it decides the order completely; for character keys it
// holds the first 8 bytes (big-endian), the rest compares bytewise.  Used by
// the build to sort without calling the comparison for most pairs.
std::uint64_t key_prefix(std::uint16_t code, const std::uint8_t* key,
                         std::uint16_t length);

}  // namespace zam
