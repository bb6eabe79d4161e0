#pragma once
// The DOS services of the index engine, as thin wrappers of the DOS call
// gate.  Page reads and writes raise (a DOS error becomes the runtime error
// of its code); seeks, opens, closes and locks are plain and answer the DOS
// error code to the caller, which raises its own runtime errors.
#include <cstdint>

namespace zam {

// Open for reading and writing, not inherited; shared: deny none, else deny
// read-write.  Returns 0 and the handle, or the DOS error code.
std::uint16_t index_file_open(const char* name, bool shared, std::uint16_t* handle);
void index_file_close(std::uint16_t handle);
// Current length of the file (raising seek to the end: a DOS failure is the
// runtime error of its code; 0 only while raising is off).
std::uint32_t index_file_length(std::uint16_t handle);
// Reads up to n bytes at `offset`; returns the count read (raising seek and
// read; 0 when one fails while raising is off).
std::uint32_t index_file_read(std::uint16_t handle, std::uint32_t offset, void* buf, std::uint32_t n);
// Writes n bytes at `offset`; returns the count written (raising seek and
// write).
std::uint32_t index_file_write(std::uint16_t handle, std::uint32_t offset, const void* buf,
                               std::uint32_t n);
// Region lock / unlock (DOS 5Ch).  Returns the DOS error code, 0 = granted.
std::uint16_t index_file_lock(std::uint16_t handle, std::uint32_t offset, std::uint32_t length);
std::uint16_t index_file_unlock(std::uint16_t handle, std::uint32_t offset, std::uint32_t length);
// Deletes a file (plain); returns the DOS error code.
std::uint16_t index_file_delete(const char* name);
// Creates a file with a unique generated name in the current directory
// (DOS 5Ah, raising); `path` (256 bytes) receives its name.  Returns 0 and
// the handle, or the DOS code while raising is off.
std::uint16_t index_file_create_unique(char* path, std::uint16_t* handle);

}  // namespace zam
