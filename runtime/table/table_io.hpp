#pragma once
// The table engine's file and memory calls (internal).  Thin wrappers over
// the core's DOS gate and arena, so the engine states once which calls raise
// (a DOS failure becomes a runtime error with the DOS code) and which are
// plain (the caller decides).  File positions are 64-bit: records past
// 65,535 and files past 2 GiB are ordinary.
#include <cstddef>
#include <cstdint>

namespace zam::table_io {

// Raising positioned read: bytes read (fewer at the end of the file).
std::uint32_t read_at(std::uint16_t handle, std::uint64_t pos, void* buf, std::uint32_t n);
// Raising positioned write: bytes written (fewer when the disk is full).
std::uint32_t write_at(std::uint16_t handle, std::uint64_t pos, const void* buf, std::uint32_t n);
// Plain positioned read/write: false on a DOS failure; `done` gets the count.
bool plain_read_at(std::uint16_t handle, std::uint64_t pos, void* buf, std::uint32_t n,
                   std::uint32_t& done);
bool plain_write_at(std::uint16_t handle, std::uint64_t pos, const void* buf, std::uint32_t n,
                    std::uint32_t& done);
// Plain open with a DOS open-mode byte: 0 and the handle, or the DOS code.
std::uint16_t open_file(const char* name, std::uint8_t mode, std::uint16_t& handle);
// Plain close; errors ignored.
void close_file(std::uint16_t handle);
// Size of the open file in bytes (plain; 0 when it cannot be told).
std::uint64_t file_size(std::uint16_t handle);
// Plain region lock (lock = true) or unlock: 0 or the DOS code.
std::uint16_t lock_call(std::uint16_t handle, std::uint32_t offset, std::uint32_t length, bool lock);
// Today's DOS date as header bytes: year - 1900, month, day.
void today(std::uint8_t out[3]);

// Writes held back on a table file (the record buffer's window of an
// exclusive table).  Once noted, `write_out(owner)` runs before any other
// transfer on `handle` through these calls (a record read or write, a header
// write at close or FLUSH, the file length), so nothing here sees the file
// without the held changes; the note ends as the call starts, so write_out
// uses these calls freely.  Closing the handle drops the note unwritten (the
// holder writes first).  false when no more notes fit (16): the caller then
// writes at once.
using HeldWritesFn = void (*)(void* owner);
bool hold_writes(std::uint16_t handle, HeldWritesFn write_out, void* owner);
// The holder wrote (or dropped) its changes itself: forgets the note.
void end_hold(std::uint16_t handle);

}  // namespace zam::table_io

namespace zam::table_mem {

using Block = std::uint32_t;
using ReleaseFn = void (*)(Block block);

// Fixed block of at least `bytes` bytes (runtime error 273 when there is no room).
Block alloc_fixed(std::size_t bytes);
// Movable block of at least `bytes` bytes with a release routine.
Block alloc_movable(std::size_t bytes, ReleaseFn release);
void* address(Block block);
void touch(Block block);
void lock(Block block);
void unlock(Block block);
void free(Block block);
// Marks the run of a release routine (see free): blocks are not given back
// while one runs.
struct ReleaseScope {
    ReleaseScope();
    ~ReleaseScope();
    ReleaseScope(const ReleaseScope&) = delete;
    ReleaseScope& operator=(const ReleaseScope&) = delete;
};
// Bytes of the whole arena (its top of memory).
std::size_t arena_bytes();

}  // namespace zam::table_mem
