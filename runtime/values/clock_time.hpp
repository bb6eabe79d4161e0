#pragma once
// The two readings of the clock: seconds since midnight (timed key waits)
// and TIME().  Both read the time of day from the platform's DOS services
// (function 2Ch), so a test that fixes the platform clock fixes these.
#include <cstdint>

namespace zam {

// hours * 3600 + minutes * 60 + seconds (0 to 86399); hundredths ignored.
// Reads the clock directly, not through the DOS gate.
std::uint32_t seconds_since_midnight();

// TIME() into `out` (at least 9 bytes): "hh:mm:ss" with leading zeros, NUL.
// Reads the clock through the DOS gate.
void time_text(char* out);

}  // namespace zam
