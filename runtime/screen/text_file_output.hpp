#pragma once
// Output files: the default-extension rule and creating a file for output
// under SET SAFETY.
#include <cstdint>

namespace zam {

// Copies `name` into `out` up to its NUL, a blank or a tab, and appends "."
// and `extension` when no "." was copied (a dot in a directory part counts).
// `out` must hold the name, the dot and the extension (at most 255 bytes of
// result are written plus the NUL: longer names are cut, so `out` of 256
// bytes is always enough).
void add_default_extension(char* out, const char* extension, const char* name);

// Builds the name with add_default_extension, asks confirm_overwrite and,
// when allowed, creates the file (DOS 3Ch, attribute 0) through the raising
// gate.  Returns 1 with the handle in *handle; 0 when refused (the file is
// untouched) or when the create failed while raising is off.  The caller
// writes and closes the file itself.
int create_output_file(const char* name, const char* extension, uint16_t* handle);

}  // namespace zam
