#pragma once
// Fields of RuntimeSettings owned by the memo editor, with their start
// values.  RuntimeSettings (runtime/core/settings.hpp) inherits this struct,
// so a program writes `settings.memo_read_only = 1;`.
#include <cstdint>

namespace zam {

struct MemoEditSettings {
    // 1: the full-screen editor shows its help panel on rows 1-7 (F1
    // toggles it and the choice stays for the next call).
    std::uint16_t memo_help_on = 1;
    // 1: only paging (^R, PgUp, ^C, PgDn) and Esc work in the editor.
    std::uint16_t memo_read_only = 0;
};

}  // namespace zam
