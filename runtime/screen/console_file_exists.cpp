#include "runtime/screen/console_file_exists.hpp"

#include <cstring>

#include "runtime/screen/console_dos.hpp"

namespace zam {

namespace {

bool has_wildcard(const char* name) {
  return std::strchr(name, '*') != nullptr || std::strchr(name, '?') != nullptr;
}

}  // namespace

int16_t file_exists(const char* name) {
  if (name == nullptr || has_wildcard(name)) return 0;
  uint32_t size = 0;
  return dos_find_first_plain(name, &size) ? 1 : 0;
}

uint32_t file_size(const char* name) {
  if (name == nullptr || has_wildcard(name)) return 0;
  uint32_t size = 0;
  return dos_find_first_plain(name, &size) ? size : 0;
}

}  // namespace zam
