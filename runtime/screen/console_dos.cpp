#include "runtime/screen/console_dos.hpp"

#include "runtime/core/close_registry.hpp"
#include "runtime/core/gate.hpp"
#include "runtime/core/runtime_error.hpp"

namespace zam {

namespace {

template <class T>
DosAnswer answer(const DosResult<T>& r) {
  DosAnswer a;
  a.ok = r.ok();
  a.error = r.error;
  if (a.ok) a.value = static_cast<uint32_t>(r.value);
  return a;
}

DosAnswer answer(const DosStatus& r) {
  DosAnswer a;
  a.ok = r.ok();
  a.error = r.error;
  return a;
}

}  // namespace

DosAnswer dos_open_plain(const char* name, uint8_t mode) { return answer(gate_call().open(name, mode)); }

DosAnswer dos_create_plain(const char* name) { return answer(gate_call().create(name, 0)); }

DosAnswer dos_create_raising(const char* name) { return answer(gate_call_raising().create(name, 0)); }

DosAnswer dos_close_plain(uint16_t handle) { return answer(gate_call().close(handle)); }

DosAnswer dos_device_info_plain(uint16_t handle) { return answer(gate_call().device_info(handle)); }

DosAnswer dos_write_raising(uint16_t handle, const void* data, size_t length) {
  // DOS counts in 16 bits, the services in 32; larger writes go in pieces.
  const char* p = static_cast<const char*>(data);
  DosAnswer total;
  total.ok = true;
  while (length > 0) {
    uint32_t piece = length > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(length);
    DosAnswer a = answer(gate_write_all(handle, p, piece, dos_error::disk_full));
    if (!a.ok) return a;
    total.value += a.value;
    p += piece;
    length -= piece;
  }
  return total;
}

DosAnswer dos_read_raising(uint16_t handle, void* data, size_t length) {
  return answer(gate_call_raising().read(handle, data, static_cast<uint32_t>(length)));
}

namespace {
SeekFrom seek_from(int whence) {
  return whence == 0 ? SeekFrom::start : (whence == 1 ? SeekFrom::current : SeekFrom::end);
}
}  // namespace

DosAnswer dos_seek_raising(uint16_t handle, int32_t offset, int whence) {
  return answer(gate_call_raising().seek(handle, offset, seek_from(whence)));
}

DosAnswer dos_seek_plain(uint16_t handle, int32_t offset, int whence) {
  return answer(gate_call().seek(handle, offset, seek_from(whence)));
}

bool dos_find_first_plain(const char* name, uint32_t* size) {
  FindRecord record;
  DosStatus found = gate_call().find_first(name, 0, record);
  if (!found.ok()) return false;
  if (size != nullptr) *size = record.size;
  return true;
}

void dos_raise_code(uint16_t code) { gate_raise_code(code); }

void console_runtime_error(int number) { runtime_error(static_cast<uint16_t>(number)); }

uint16_t console_register_close(void (*routine)(void*), void* object, int kind) {
  // -1 (registry full while a report runs) is kept as FFFFh, which
  // unregister_close leaves alone.
  return static_cast<uint16_t>(register_close(routine, object, static_cast<CloseKind>(kind)));
}

void console_unregister_close(uint16_t entry) { unregister_close(static_cast<int16_t>(entry)); }

}  // namespace zam
