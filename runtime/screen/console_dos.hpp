#pragma once
// The DOS services that console routing, the printer, text files and the
// memory-variable files use, as thin wrappers over the DOS call gate
// (runtime/core/gate.hpp).  "plain" calls hand the failure back; "raising" calls end
// the program with the runtime error of the DOS code (Part of the gate's
// policy), so they return a failure only while raising is off.
//
// A write that takes fewer bytes than asked without a DOS error (a full
// disk) raises DOS error 39 (disk full) rather than dropping the rest
// silently.
#include <cstddef>
#include <cstdint>

namespace zam {

struct DosAnswer {
  bool ok = false;
  uint32_t value = 0;   // handle, bytes moved, position or device word
  uint16_t error = 0;   // DOS error code when !ok
};

// Open access modes (DOS 3Dh, AL): access in bits 0-2, sharing in 4-6.
inline constexpr uint8_t dos_open_read = 0x00;
inline constexpr uint8_t dos_open_write = 0x01;
inline constexpr uint8_t dos_open_read_write = 0x02;
inline constexpr uint8_t dos_share_exclusive = 0x10;

DosAnswer dos_open_plain(const char* name, uint8_t mode);
DosAnswer dos_create_plain(const char* name);      // 3Ch, attribute 0
DosAnswer dos_create_raising(const char* name);
DosAnswer dos_close_plain(uint16_t handle);
DosAnswer dos_device_info_plain(uint16_t handle);  // 4400h: device word
// 40h through the raising gate; all `length` bytes or runtime error 39.
DosAnswer dos_write_raising(uint16_t handle, const void* data, size_t length);
// 3Fh through the raising gate; value = bytes read (0 at the end).
DosAnswer dos_read_raising(uint16_t handle, void* data, size_t length);
// 42h through the raising gate; whence 0 start, 1 current, 2 end.
DosAnswer dos_seek_raising(uint16_t handle, int32_t offset, int whence);
DosAnswer dos_seek_plain(uint16_t handle, int32_t offset, int whence);
// Find-first (4Eh) with attribute 0 into a private find record (the
// services take the record instead of a transfer address, so no transfer
// address needs saving).  True when found, with the file's size.
bool dos_find_first_plain(const char* name, uint32_t* size);

// The gate's policy for a code in hand (0 = success).
void dos_raise_code(uint16_t code);
// Ends the program with the runtime's own error number.
void console_runtime_error(int number);

// Close-at-exit registry (kind 2 = text file).
uint16_t console_register_close(void (*routine)(void*), void* object, int kind);
void console_unregister_close(uint16_t entry);

}  // namespace zam
