#include "runtime/platform/terminal_caps.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace zam {

const char* terminal_string(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
    return s;
}

}  // namespace zam
