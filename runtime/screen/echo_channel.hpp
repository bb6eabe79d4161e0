#pragma once
// The two echo channels that copy console text into a text file:
//   channel 1: SET ALTERNATE TO name (echo_hook_1); writes only while
//              settings.alternate_on is 1;
//   channel 2: the TO FILE clause of REPORT and LABEL (echo_hook_2); always.
// Each channel owns a static TextFile and an 80-byte name buffer.  Both start
// closed with their hooks clear.  The string goes to the file as it is (no
// line end added).  When the open failed, the first echoed string raises
// runtime error 304, as for every text file without its magic.
#include <cstdint>

#include "runtime/screen/text_file.hpp"

namespace zam {

// Sets the channel's hook and opens "<name>" with the default extension
// "TXT": appended to when `append` is 1, created or emptied otherwise.  The
// result of the open is not examined.
void echo_open(int channel, int16_t append, const char* name);
// Closes the channel's file and clears its hook.
void echo_close(int channel);

// The hook routines (exposed for tests).
void echo_write_1(const char* text);
void echo_write_2(const char* text);
// The channel's file block (channel 1 or 2), for tests.
TextFile& echo_file(int channel);

}  // namespace zam
