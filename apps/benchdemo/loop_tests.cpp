// Tests 1 and 2: the empty loops with a long and with a real counter.
#include "apps/benchdemo/benchdemo.hpp"
#include "apps/benchdemo/benchdemo_phases.hpp"
#include "apps/benchdemo/test_screen.hpp"
#include "runtime/core/stack_check.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::benchdemo {

namespace {
// The rows 15 to 18 of both loop tests, run and shown.
template <class Loop>
void timed_loop(Loop loop) {
    char start[9], end[9];
    read_time(start, 15, 30);
    loop();
    read_time(end, 16, 30);
    show_duration(18, 30, start, end);
    say(18, 39, "Sekunden");
}
}  // namespace

void integer_loop_test() {
    stack_check(0);
    test_screen_frame(17, "ZAM Demoprogramm - Schleifentest (Ganzzahl)");
    say(5, 17, "In diesem Programmteil wird eine leere FOR...");
    say(6, 17, "NEXT-Schleife  300.000-mal  durchlaufen.  Als");
    say(7, 17, "Zählvariable  dient  eine  long-Zahl.  Dieser"_cp437);
    say(8, 17, "Variablen-Typ ist bei anderen dBase-Compilern");
    say(9, 17, "nicht  verfügbar,  so  daß  dieser Test nicht"_cp437);
    say(10, 17, "direkt verglichen werden kann.");
    say(12, 17, "Bitte merken Sie sich den Zeitbedarf für Ver-"_cp437);
    say(13, 17, "gleiche mit anderen Compilern.");
    say(15, 17, "Anfangszeit:");
    say(16, 17, "Endzeit:");
    say(18, 17, "Dauer:");
    if (!start_prompt()) return;
    running_notice(22);
    timed_loop([] { integer_loop(300000); });
    end_prompt(22);
}

void real_loop_test() {
    stack_check(0);
    test_screen_frame(16, "ZAM Demoprogramm - Schleifentest (Fließkomma)"_cp437);
    say(5, 17, "In  diesem  Programmteil wird eine leere FOR...");
    say(6, 17, "NEXT-Schleife 30.000-mal durchlaufen. Als Zähl-"_cp437);
    say(7, 17, "variable dient eine Fließkomma-Zahl."_cp437);
    say(8, 17, "Dieser Variablen-Typ ist auch in anderen dBase-");
    say(9, 17, "Compilern verfügbar,  so daß dieser Test direkt"_cp437);
    say(10, 17, "verglichen werden kann.");
    say(12, 17, "Bitte  merken  Sie sich den Zeitbedarf für Ver-"_cp437);
    say(13, 17, "gleiche mit anderen Compilern.");
    say(15, 17, "Anfangszeit:");
    say(16, 17, "Endzeit:");
    say(18, 17, "Dauer:");
    if (!start_prompt()) return;
    running_notice(22);
    static const double limit = 30000.0;
    timed_loop([] { real_loop(limit); });
    end_prompt(22);
}

}  // namespace zam::benchdemo
