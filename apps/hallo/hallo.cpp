#include "apps/hallo/hallo.hpp"

#include "runtime/core/stack_check.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/screen_clear.hpp"

namespace zam {

namespace {
constexpr char kGreeting[] = "Hallo Welt...";
}  // namespace

void hallo_main(const char*) {
    stack_check(0);
    clear_screen();                      // CLEAR
    console_newline();                   // ? "Hallo Welt..."
    console_write_width(-1, kGreeting);
}

}  // namespace zam
