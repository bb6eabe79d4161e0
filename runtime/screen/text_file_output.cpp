#include "runtime/screen/text_file_output.hpp"

#include "runtime/screen/console_dos.hpp"
#include "runtime/screen/overwrite_question.hpp"

namespace zam {

void add_default_extension(char* out, const char* extension, const char* name) {
  constexpr size_t room = 255;
  size_t n = 0;
  bool dot = false;
  for (; name[n] != '\0' && name[n] != ' ' && name[n] != '\t' && n < room; ++n) {
    out[n] = name[n];
    if (name[n] == '.') dot = true;
  }
  if (!dot && n < room) {
    out[n++] = '.';
    for (size_t i = 0; extension[i] != '\0' && n < room; ++i) out[n++] = extension[i];
  }
  out[n] = '\0';
}

int create_output_file(const char* name, const char* extension, uint16_t* handle) {
  char full[256];
  add_default_extension(full, extension, name);
  if (confirm_overwrite(full) == 0) return 0;
  DosAnswer created = dos_create_raising(full);
  if (!created.ok) return 0;
  if (handle != nullptr) *handle = static_cast<uint16_t>(created.value);
  return 1;
}

}  // namespace zam
