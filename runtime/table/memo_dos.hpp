#pragma once
// The DOS and arena calls of the memo, CREATE and PACK modules, gathered in
// one place: thin wrappers over the core's DOS gate, runtime errors and
// memory arena, so that these modules state only which service they ask for
// and under which policy (raising: a DOS failure is a runtime error with the
// DOS code; plain: the code comes back to the caller).
#include <cstdint>

namespace zam::memo_dos {

// Raising calls.
std::uint16_t open(const char* name, std::uint8_t mode);
std::uint16_t create(const char* name);
std::uint32_t read(std::uint16_t handle, void* buffer, std::uint32_t count);
std::uint32_t write(std::uint16_t handle, const void* buffer, std::uint32_t count);
// whence 0 start, 1 current, 2 end; returns the new position.
std::uint64_t seek(std::uint16_t handle, std::uint64_t offset, int whence);
// Closing a memo file's handle writes out its waiting new memos first
// (memo_file.hpp; raising) and drops their buffer.
void close(std::uint16_t handle);

// Plain calls: 0 on success, else the DOS error code.
int close_plain(std::uint16_t handle);
int remove_plain(const char* name);
// Renames `from` to `to`, replacing an existing `to` in one step.
int rename_replacing_plain(const char* from, const char* to);
int write_plain(std::uint16_t handle, const void* buffer, std::uint32_t count,
                std::uint32_t& written);

// gate_raise_code: a non-zero code becomes the runtime error with that number.
void raise_code(int code);
// runtime_error(n).
// runtime_error returns only while a report is already running, so callers
// return after it.
void fail(int number);

// Today's DOS date.
void today(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day);
// The current DOS drive as a letter ("A" + drive number).
char current_drive_letter();

// Fixed arena blocks of at least `bytes` bytes (runtime error 273 when there
// is no room).  `block` identifies it for release.
void* alloc_fixed(std::uint32_t bytes, std::uint32_t& block);
void free_block(std::uint32_t block);
// Bytes a fixed block could have at most now (the arena's largest free).
std::uint64_t largest_free_bytes();
// The runtime's 16 KB work buffer.
std::uint8_t* work_buffer();
inline constexpr std::uint32_t kWorkBufferSize = 16384;

}  // namespace zam::memo_dos
