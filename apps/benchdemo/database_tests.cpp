// Tests 3 and 4: the table "test.dbf" with the plain index and a LOCATE,
// and the index whose key calls first_upper.
#include <cstring>

#include "apps/benchdemo/benchdemo.hpp"
#include "apps/benchdemo/benchdemo_phases.hpp"
#include "apps/benchdemo/test_screen.hpp"
#include "runtime/core/close_registry.hpp"
#include "runtime/core/stack_check.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::benchdemo {

namespace {

// The labels of rows 18 to 21 of both database tests.
void phase_labels() {
    say(18, 17, "Anfangszeit:");
    say(19, 17, "Endzeit:");
    say(20, 17, "Dauer:");
    say(21, 17, "Gesamtdauer:");
}

// One phase: its heading on row 17, start, end and duration below it.
template <class Work>
void timed_phase(std::uint16_t col, const char* heading, char* start, char* end, Work work) {
    say(17, col, heading);
    read_time(start, 18, col);
    work();
    read_time(end, 19, col);
    show_duration(20, col, start, end);
}

}  // namespace

void database_test() {
    stack_check(0);
    test_screen_frame(22, "ZAM Demoprogramm - Datenbank-Test");
    say(5, 17, "In  diesem  Programmteil wird eine Datei ange-");
    say(6, 17, "legt,  in die 1000  Sätze mit der Zeichenfolge"_cp437);
    say(7, 17, "'ABC...XYZ', 'BCD...YZA' usw. eingetragen wer-");
    say(8, 17, "den.  Anschließend  wird  noch ein Satz mit 26"_cp437);
    say(9, 17, "Zeichen 'X'angefügt.  Danach  wird eine Index-"_cp437);
    say(10, 17, "Datei angelegt  und abschließend  der Satz mit"_cp437);
    say(11, 17, "26 Zeichen 'X' durch LOCATE aufgesucht.");
    say(13, 17, "Bitte  merken Sie sich den Zeitbedarf für Ver-"_cp437);
    say(14, 17, "gleiche mit anderen Compilern.");
    phase_labels();
    if (!start_prompt()) return;
    running_notice(23);

    char first_start[9], start[9], end[9];
    delete_test_files();
    timed_phase(30, "Datei anlegen", start, end, [] { fill_test_table(plain_index, 1000, true); });
    std::memcpy(first_start, start, sizeof first_start);
    timed_phase(45, "Index aufbauen", start, end, [] { build_plain_index(); });
    timed_phase(60, "LOCATE ausführen"_cp437, start, end, [] { locate_x_record(); });
    show_duration(21, 60, first_start, end);

    end_prompt(23);
    close_databases();
}

void udf_index_test() {
    stack_check(0);
    test_screen_frame(20, "ZAM Demoprogramm - Index-Test mit UDF");
    say(5, 17, "In  diesem  Programmteil wird eine Datei ange-");
    say(6, 17, "legt,  in die 5000  Sätze mit der Zeichenfolge"_cp437);
    say(7, 17, "'ABC...XYZ', 'BCD...YZA' usw. eingetragen wer-");
    say(8, 17, "den.  Anschließend  wird  eine Index-Datei mit"_cp437);
    say(9, 17, "einer eigenen Funktion (UDF) im Index-Ausdruck");
    say(10, 17, "angelegt.");
    say(12, 17, "Bitte  merken Sie sich den Zeitbedarf für Ver-"_cp437);
    say(13, 17, "gleiche mit anderen Compilern.");
    phase_labels();
    if (!start_prompt()) return;
    running_notice(23);

    char first_start[9], start[9], end[9];
    delete_test_files();
    timed_phase(30, "Datei anlegen", start, end, [] { fill_test_table(function_index, 5000, false); });
    std::memcpy(first_start, start, sizeof first_start);
    timed_phase(45, "Index aufbauen", start, end, [] { build_function_index(); });
    show_duration(21, 45, first_start, end);

    end_prompt(23);
    close_databases();
}

}  // namespace zam::benchdemo
