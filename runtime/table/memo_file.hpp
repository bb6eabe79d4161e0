#pragma once
// The memo file: dBASE III memo texts in 512-byte blocks beside a table.
//
// Byte order: little-endian.  Layout as this engine reads and writes it:
//   block n starts at offset n * 512.
//   block 0, bytes 0-3: the next free block number (u32), the number other
//     dBASE III programs on the same files read to place their next memo;
//     1 after CREATE, the end of the copy after PACK, the new end after every
//     memo this engine writes at the end of the file.  The rest of block 0 is
//     zero.  The engine itself never reads block 0: it places a new memo at
//     the file size rounded up to a whole block, so a file written by another
//     program that ends inside its last block is never overwritten.
//   a memo: its text and one 1Ah, from the first byte of its block over as
//     many blocks as it needs; the bytes after our 1Ah up to the block
//     boundary are 1Ah too, and a memo written here always has at least one
//     of them (one that would end exactly on a boundary takes one block
//     more), so readers that stop only at 1Ah 1Ah stop right there.
//   text: lines end with 0Dh; 0Ah is ignored when reading; 8Dh (soft return)
//     also ends a line.  Text written here contains no 0Ah.
//   A record field of blanks or 0 means "no memo".  Block numbers are 32 bits
//     throughout (the field holds up to ten digits).
// The memo file's name is the table's path with its extension (the part of
// the last path component from its first dot) replaced by ".dbt", or ".dbt"
// appended when that component has no dot.
#include <cstddef>
#include <cstdint>

#include "runtime/core/startup.hpp"
#include "runtime/table/work_area.hpp"

namespace zam {

inline constexpr unsigned kMemoBlockSize = 512;
inline constexpr std::uint8_t kMemoEnd = 0x1A;
inline constexpr std::uint8_t kMemoSoftReturn = 0x8D;

// Bytes needed for `length` bytes rounded up to whole blocks.
inline std::uint64_t memo_round_up(std::uint64_t length) {
    return (length + kMemoBlockSize - 1) / kMemoBlockSize * kMemoBlockSize;
}

// Writes the memo file name for the table file `table_path` into `out`
// (`out_size` bytes, NUL-terminated; cut when it does not fit).
void memo_file_name(const char* table_path, char* out, std::size_t out_size);

// Part of USE for a table whose version has bit 7: opens the memo file (name
// from area.path, above) read/write with the sharing mode of USE and stores
// the handle in area.memo_handle.  A DOS failure (2 when the file is missing)
// is a runtime error with the DOS code (raising gate).  Does nothing when
// memo_handle is already set.
void open_memo_file(WorkArea& area);

// Updates bytes 0-3 of block 0 only (raising gate; short write 294).
void memo_write_next_free(std::uint16_t handle, std::uint32_t next_free);

// Size of the open file `handle` in bytes, found by seeking to its end
// (raising gate); the file position is left at the end.
std::uint64_t memo_file_size(std::uint16_t handle);

// Fills the table engine's memo seams: memo_open_hook := open_memo_file,
// memo_close_hook := freeing the table's memo buffers (texts not closed with
// memo_close are dropped).  Tests call it by hand.
void install_memo_hooks();

// The memo module's initialiser: install_memo_hooks.  A program lists
// memo_init_record in its initialiser table (any priority works: it only
// fills two slots).  Without it a memo table still works: memo_allocate
// opens the memo file at first use, but a missing memo file is then noticed
// only there, and memo buffers left open are not freed at close.
void memo_init();
inline constexpr std::uint16_t memo_init_priority = 6;
inline constexpr InitRecord memo_init_record{init_signature, memo_init_priority, memo_init};

}  // namespace zam
