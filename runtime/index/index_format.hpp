#pragma once
// Byte layout of index files.  All integers are little-endian and are read
// and written field by field (ix_put16/ix_get32 ...), never by overlaying a
// struct.
//
// File: pages of exactly 4096 bytes; page 0 is the header page, every other
// page a tree page, addressed by its byte offset (a multiple of 4096).  Pages
// are only ever appended; none is freed, reused or moved.
//
// Header page
//   00h u32 format word, always 3        04h u32 reserved, FFFFFFFFh
//   08h u32 root offset                  0Ch 12  signature "TOLVEIIIZIX "
//   18h u16 change counter               1Ah u16 entry size = key length + 8
//   1Ch u32 reserved, 0                  20h u16 unique flag (1/0)
//   22h u16 page capacity = floor(4084 / entry size) - 1
//   24h ... zero bytes.  Only 00h-23h are read back; only the signature is
//   checked at open.
// Tree page
//   0 u16 page type (1 branch, 2 leaf)   2 u16 entry count n
//   4 u32 reserved (FFFFFFFFh in a root made by a root split)  8 u32 reserved
//   12   n entries in ascending order; the rest is free room.
//   A page holds at most `capacity` entries at rest, capacity + 1 for a moment
//   during an insertion (then it is split at once).
// Entry (entry size = key length + 8)
//   0 u32 leaf: record number | branch: child page offset
//   4 key bytes (leaf: the record's key | branch: the child's separator key)
//   4+key u32 record number (leaf: same as at 0 | branch: separator's record)
#include <array>
#include <cstddef>
#include <cstdint>

namespace zam {

inline constexpr std::uint32_t kIndexPageSize = 4096;
inline constexpr std::uint32_t kIndexHeaderBytes = 36;   // 00h-23h
inline constexpr std::uint32_t kPageHeaderBytes = 12;
inline constexpr std::uint32_t kEndRecord = 0xFFFFFFFFu;  // end marker / no record
inline constexpr std::uint16_t kBranchPage = 1;
inline constexpr std::uint16_t kLeafPage = 2;
inline constexpr char kIndexSignature[13] = "TOLVEIIIZIX ";
// Byte of the index file locked around every shared-mode operation.
inline constexpr std::uint32_t kIndexLockOffset = 1000000000u;

// --- little-endian fields ---------------------------------------------------
inline std::uint16_t ix_get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ix_get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void ix_put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void ix_put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// floor(4084 / entry size) - 1: the extra slot of a page about to split.
constexpr std::uint16_t page_capacity_for(std::uint16_t entry_size) {
  return static_cast<std::uint16_t>(4084 / entry_size - 1);
}

// The 36 header bytes that are ever read back, decoded.
struct IndexHeader {
  std::uint32_t root_offset = 0;
  std::uint16_t change_counter = 0;
  std::uint16_t entry_size = 0;
  std::uint16_t unique = 0;
  std::uint16_t capacity = 0;
};

// Writes a whole header page (4096 bytes) for a new file.
void encode_index_header_page(const IndexHeader& h, std::uint8_t* page);
// Rewrites only the fields of the first 36 bytes, keeping the others.
void encode_index_header_fields(const IndexHeader& h, std::uint8_t* bytes36);
IndexHeader decode_index_header(const std::uint8_t* bytes36);
// The open check: the 12 signature bytes at 0Ch.
bool signature_matches(const std::uint8_t* bytes36);

// --- tree pages ---------------------------------------------------------------
inline std::uint16_t page_type(const std::uint8_t* page) { return ix_get16(page); }
inline std::uint16_t page_count(const std::uint8_t* page) { return ix_get16(page + 2); }
inline void set_page_count(std::uint8_t* page, std::uint16_t n) { ix_put16(page + 2, n); }
// 1-based entry k of a page.
inline std::uint8_t* page_entry(std::uint8_t* page, std::uint16_t entry_size, std::uint32_t k) {
  return page + kPageHeaderBytes + (k - 1) * entry_size;
}
inline const std::uint8_t* page_entry(const std::uint8_t* page, std::uint16_t entry_size,
                                      std::uint32_t k) {
  return page + kPageHeaderBytes + (k - 1) * entry_size;
}
// Entry fields; `key_length` = entry size - 8.
inline std::uint32_t entry_pointer(const std::uint8_t* e) { return ix_get32(e); }
inline const std::uint8_t* entry_key(const std::uint8_t* e) { return e + 4; }
inline std::uint32_t entry_recno(const std::uint8_t* e, std::uint16_t key_length) {
  return ix_get32(e + 4 + key_length);
}
// Builds an entry {pointer, key, recno}.
void encode_entry(std::uint8_t* e, std::uint32_t pointer, const std::uint8_t* key,
                  std::uint16_t key_length, std::uint32_t recno);

// Upper bound of entries that ever fit physically after the page header.
inline constexpr std::uint32_t max_entries_in_page(std::uint16_t entry_size) {
  return (kIndexPageSize - kPageHeaderBytes) / entry_size;
}

}  // namespace zam
