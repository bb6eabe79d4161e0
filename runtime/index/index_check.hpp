#pragma once
// The index checker: verifies the structure of an index file without trusting
// any of it, for the zixcheck tool and the tests.
//
// Checks: file length a multiple of 4096 and at least three pages; the
// signature; entry size 9..128 and capacity = floor(4084 / entry size) - 1;
// the root inside the file and a branch page; page types (branch above,
// leaves at one equal depth); counts within the capacity; every child offset
// a page boundary inside the file and visited once (no cycles, no sharing);
// entries ascending by (key, record number) across all leaves; leaf entries
// with the same record number at both ends; each separator an upper bound of
// its child's subtree and not greater than the next separator; the last entry
// of the last leaf, and only it, the end marker of the key type.
#include <cstdint>
#include <string>
#include <vector>

namespace zam {

struct IndexCheckResult {
  bool ok = false;
  std::vector<std::string> problems;  // empty when ok; first problems only
  std::uint32_t pages = 0;            // pages in the file, header included
  std::uint32_t levels = 0;           // root to leaves
  std::uint32_t entries = 0;          // leaf entries, end marker included
  std::uint32_t reachable_pages = 0;  // tree pages reached from the root
  std::uint16_t entry_size = 0;
  std::uint16_t capacity = 0;
  std::uint16_t unique = 0;
};

// key_type: the type the keys compare by (4 when not known: a character
// comparison is right for character keys and detects most damage otherwise);
// 0 guesses from the key length and the end marker.
IndexCheckResult check_index_bytes(const std::uint8_t* data, std::size_t size,
                                   std::uint16_t key_type = 0);
// Reads the file with ordinary host I/O (the checker runs outside programs).
IndexCheckResult check_index_file(const std::string& path, std::uint16_t key_type = 0);

// All (record number, key) pairs of the leaves in order, end marker
// excluded, for tests that compare an index with a model.  Empty when the
// file is damaged.
struct IndexEntryImage {
  std::uint32_t recno;
  std::vector<std::uint8_t> key;
};
std::vector<IndexEntryImage> index_entries(const std::uint8_t* data, std::size_t size);

}  // namespace zam
