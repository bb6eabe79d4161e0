#pragma once
// DOS find-first (4Eh) and find-next (4Fh) over the host's directories, for
// the host services.  The pattern's directory part is resolved like any DOS
// name (runtime/platform/dos_names.hpp); its last component may hold "*"
// and "?".  Attribute rule: normal files (read-only and archive ones
// included) are always found; hidden entries (host names starting with ".")
// and directories only when their bit is asked for; other kinds never.
// Matches come in name order.  Answers 0 or a DOS error code: 2 nothing
// found, 3 directory missing, 18 no more entries.
#include <cstdint>

#include "runtime/platform/dos_services.hpp"

namespace zam {

std::uint16_t dos_find_first(const char* pattern, std::uint8_t attributes, FindRecord& record);
std::uint16_t dos_find_next(FindRecord& record);

}  // namespace zam
