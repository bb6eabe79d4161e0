// The hardening tests of this program drive memory-variable files (SAVE in
// the fault sweep, RESTORE in the fuzz replay) and the picture parser (fuzz
// replay), whose modules this test program does not link.  Their sources
// are compiled in here, unchanged; once the program links runtime_memvar and
// runtime_input, the linker takes these definitions and ignores the
// libraries' copies of the same objects.
#include "runtime/memvar/memvar_file.cpp"
#include "runtime/input/number_picture.cpp"
#include "runtime/input/picture.cpp"
