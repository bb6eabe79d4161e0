// The main procedure: title screen, then the menu until X.
#include "apps/benchdemo/benchdemo.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/stack_check.hpp"
#include "runtime/screen/screen_clear.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam::benchdemo {

void benchdemo_main(const char*) {
    stack_check(0);
    settings.status_on = 0;  // SET STATUS OFF
    cursor_off();
    splash_screen();
    for (;;) {
        switch (demo_menu()) {
            case 1: integer_loop_test(); break;
            case 2: real_loop_test(); break;
            case 3: database_test(); break;
            case 4: udf_index_test(); break;
            case 99:
                clear_screen();
                cursor_on();
                program_exit(0);  // QUIT
            default: break;       // Esc: the menu again
        }
    }
}

}  // namespace zam::benchdemo
