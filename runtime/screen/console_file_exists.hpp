#pragma once
// FILE() and the size of a file, through DOS find-first with attribute 0:
// normal, read-only and archive files are found; hidden and system files and
// directories are not.  A name containing "*" or "?" anywhere gives 0
// without asking DOS.  The DOS transfer address is saved and restored around
// the search.  Nothing is reported.
#include <cstdint>

namespace zam {

// 1 when a file of that name exists, else 0.
int16_t file_exists(const char* name);
// The file's size in bytes, 0 when it does not exist.
uint32_t file_size(const char* name);

}  // namespace zam
