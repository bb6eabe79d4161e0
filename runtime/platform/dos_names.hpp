#pragma once
// DOS file names on the host's file system.
//
// A DOS name (code page 437, "\" or "/" separators, optional drive prefix
// "X:" meaning the current directory) is resolved component by component:
// an entry spelled exactly so wins, otherwise the first (in byte order) of
// the entries that are equal ignoring case (dos_name_upper).  Directory
// components must exist (else 3).  The last component need not exist: it
// then keeps the spelling given, converted to UTF-8.  A trailing "." of the
// last component is dropped ("ADR." is "ADR"), as DOS does.
//
// Device names: the last component "LPT1".."LPT4", "PRN" or "NUL" (any
// case, with or without extension or colon, in any directory) names a
// device, not a file.
#include <cstdint>
#include <string>
#include <string_view>

namespace zam {

enum class DosDeviceKind : std::uint8_t { none, nul, printer };

struct ResolvedName {
    std::uint16_t error = 0;     // 0, 2 (bad name), 3 (a directory is missing)
    std::string host_path;       // the host path (UTF-8)
    std::string directory;       // the host path of the containing directory
    std::string last;            // the last component as given (code page 437)
    bool exists = false;         // an entry of that name exists
    DosDeviceKind device = DosDeviceKind::none;
    int printer_port = -1;       // 0 = LPT1 .. 3 = LPT4 when device == printer
};

// Resolves `name`.  With `allow_wildcards` the last component may hold "*"
// and "?" (find-first); otherwise such a name answers error 2.
ResolvedName resolve_dos_name(const char* name, bool allow_wildcards = false);

// DOS wildcard match of a code page 437 name against a pattern, ignoring
// case: "*" any run of characters, "?" one character; "*.*" matches every
// name, "X.*" also "X" without extension.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// True when `a` and `b` are equal ignoring case as DOS folds names.
bool dos_names_equal(std::string_view a, std::string_view b);

}  // namespace zam
