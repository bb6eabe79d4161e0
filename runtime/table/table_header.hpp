#pragma once
// Header maintenance: the 12 header bytes (version, date, record count,
// header length, record length) between the work area and the file.  The
// descriptors are never rewritten.  Re-reads and comparisons are plain; a
// failed or short re-read leaves the header as it was.
#include <cstdint>

#include "runtime/table/work_area.hpp"

namespace zam {

// If `modified`: clears it and sets last_update to today's DOS date (year -
// 1900, month, day).  Then writes header bytes 0-11 at offset 0 and copies
// them into header_snapshot.  A failing seek or write is ignored.
void write_header(WorkArea& area);

// The same, but a DOS failure is a runtime error with its code and a short
// write is 294.  Closing, the flushing close and shared appends use it: a
// record count that did not reach the file would hide every record appended
// since, so the failure must not pass silently.
void write_header_checked(WorkArea& area);

// Reads header bytes 0-11 from the file into `header` and header_snapshot.
void reread_header(WorkArea& area);

// 1 when header bytes 0-11 in the file differ from header_snapshot.
std::uint16_t header_changed(WorkArea& area);

}  // namespace zam
