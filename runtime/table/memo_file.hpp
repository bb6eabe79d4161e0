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
// (raising gate); the file position is left at the end.  Memos still
// waiting in the file's write-behind buffer (below) are not counted.
std::uint64_t memo_file_size(std::uint16_t handle);

// Write-behind of new memos, for memo files of tables held exclusively.
//
// No other program may read such a file, so the memos memo_save places at
// its end collect in a buffer of the memo module (one fixed arena block of
// kMemoWriteBehindBytes, taken at the file's first new memo when the arena
// has plenty of room) and go out in one write: when the buffer is full,
// before anything of this program reads the file (memo_load, PACK's copy, a
// memo rewritten in place over waiting bytes), at FLUSH (flush_table) and at
// close.  The file's end and block 0's next free number are kept in memory
// with them; block 0 is written once per write-out, after the memos.  The
// bytes that reach the file are exactly those that writing each memo at
// once would have left.  Memo files in shared use never come here.
//
// States per memo file handle:
//   none --memo_append_behind (room in the arena)--> buffering
//   buffering --append--> buffering (more waiting; a full buffer is
//     written out first)
//   buffering --memo_write_out*--> buffering (nothing waiting)
//   buffering --memo_forget (the handle is being closed)--> none
// A write-out that fails keeps the waiting bytes (a later write-out tries
// again from their start); while a runtime error report runs, the raising
// forms give them up instead, so that closing can go on.
inline constexpr std::uint32_t kMemoWriteBehindBytes = 64 * 1024;

enum class MemoAppend {
    placed,        // the memo is in the buffer (or, longer than it, in the file)
    failed,        // a write-out failed: raised; nothing placed
    not_buffered,  // no buffer for this file: the caller writes the memo itself
};

// Places the memo `bytes` (`count` bytes, whole blocks) at the end of the
// exclusively held memo file `handle`; `block` := its block number (the
// file's end rounded up to a whole block, at least 1).  Makes room by a
// write-out first when the buffer cannot take it; a memo longer than the
// whole buffer is written straight to the file after the waiting ones.
// Errors: DOS codes of seeks and writes, 294 for a short write (then
// `failed`, the memo not placed).
MemoAppend memo_append_behind(std::uint16_t handle, const std::uint8_t* bytes,
                              std::uint32_t count, std::uint32_t& block);

// Writes out what waits for `handle` (the memos, then block 0's next free
// number); nothing when nothing waits.  Errors: DOS codes (raising gate
// policy), 294 for a short write.
void memo_write_out(std::uint16_t handle);
// The same when the `count` bytes from file offset `offset` reach the
// waiting memos (a read or rewrite of them must find them in the file).
void memo_write_out_reaching(std::uint16_t handle, std::uint64_t offset, std::uint64_t count);
// The same when memo block `block` is among the waiting ones: fetch_fields
// calls it for every memo field it fills, because a program that fetches a
// memo's number is about to show or hand on that memo, and whatever then
// reads it by its number - this program or one looking at the file's
// bytes - finds it there.  Bulk appends fetch blank memo fields (block 0)
// and keep their memos waiting.
void memo_write_out_for_block(std::uint16_t handle, std::uint32_t block);
// The same without raising: 0 fine (or nothing waiting), else the DOS code,
// -1 for a short write; the waiting bytes are kept for another try.
int memo_write_out_plain(std::uint16_t handle);
// memo_write_out for the memo file of `area` (FLUSH, close).
void memo_file_flush(WorkArea& area);
// Drops the write-behind state of `handle` and frees its buffer, without
// writing anything (callers write out first): the handle is being closed.
void memo_forget(std::uint16_t handle);
// A handle just opened or created: a state still kept for its number
// belongs to a file closed behind the engine's back (a test closing every
// handle, say) and is dropped - its buffer is not freed, the arena it came
// from may be gone - so no stale end or waiting bytes reach the new file.
void memo_handle_opened(std::uint16_t handle);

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
