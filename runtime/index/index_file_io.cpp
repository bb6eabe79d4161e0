#include "runtime/index/index_file_io.hpp"

#include <string>

#include "runtime/core/gate.hpp"

namespace zam {

std::uint16_t index_file_open(const char* name, bool shared, std::uint16_t* handle) {
  std::uint8_t mode = dos_open::read_write | dos_open::no_inherit |
                      (shared ? dos_open::deny_none : dos_open::deny_read_write);
  DosResult<DosHandle> r = gate_call().open(name, mode);
  if (!r.ok()) return r.error;
  *handle = r.value;
  return 0;
}

void index_file_close(std::uint16_t handle) { gate_call().close(handle); }

// Raising: a failure taken for an empty file would put new pages over the
// header page.
std::uint32_t index_file_length(std::uint16_t handle) {
  DosResult<std::uint32_t> r = gate_call_raising().seek(handle, 0, SeekFrom::end);
  return r.ok() ? r.value : 0;
}

// The seek raises like the transfer: a refused seek passed over would read
// or write some other place of the file as if all were well.
std::uint32_t index_file_read(std::uint16_t handle, std::uint32_t offset, void* buf, std::uint32_t n) {
  if (!gate_call_raising().seek(handle, offset, SeekFrom::start).ok()) return 0;
  DosResult<std::uint32_t> r = gate_call_raising().read(handle, buf, n);
  return r.ok() ? r.value : 0;
}

std::uint32_t index_file_write(std::uint16_t handle, std::uint32_t offset, const void* buf,
                               std::uint32_t n) {
  if (!gate_call_raising().seek(handle, offset, SeekFrom::start).ok()) return 0;
  DosResult<std::uint32_t> r = gate_call_raising().write(handle, buf, n);
  return r.ok() ? r.value : 0;
}

std::uint16_t index_file_lock(std::uint16_t handle, std::uint32_t offset, std::uint32_t length) {
  return gate_call().lock_region(handle, offset, length).error;
}

std::uint16_t index_file_unlock(std::uint16_t handle, std::uint32_t offset, std::uint32_t length) {
  return gate_call().unlock_region(handle, offset, length).error;
}

std::uint16_t index_file_delete(const char* name) { return gate_call().delete_file(name).error; }

std::uint16_t index_file_create_unique(char* path, std::uint16_t* handle) {
  // The current directory of the current drive: an empty directory part.
  std::string p;
  DosResult<DosHandle> r = gate_call_raising().create_unique(p, 0);
  if (!r.ok()) return r.error;
  *handle = r.value;
  std::size_t n = p.size() < 255 ? p.size() : 255;
  p.copy(path, n);
  path[n] = '\0';
  return 0;
}

}  // namespace zam
