// benchdemo end to end through the headless display: the program runs from
// its main procedure, keys come from a script, and at every key wait the
// test may look at the screen and the open table before it hands the next
// keys.  The files the database tests leave are checked afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apps/benchdemo/benchdemo.hpp"
#include "apps/benchdemo/benchdemo_phases.hpp"
#include "apps/benchdemo/benchdemo_test_env.hpp"
#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/index/index_check.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/input/prompt_list.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/testing/fixed_clock.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/platform/video_display.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/stuff_buffer.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/table_def.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::benchdemo {
namespace {

using namespace zam::benchdemo::testing;
class Benchdemo : public BenchdemoTest {};

TEST_F(Benchdemo, SplashScreenEndsWithTwelveNestedDoubleFrames) {
    splash_screen();
    EXPECT_EQ(screen_as_text(),
              "╔══════════════════════════════════════════════════════════════════════════════╗\n"
              "║ ╔══════════════════════════════════════════════════════════════════════════╗ ║\n"
              "║ ║ ╔══════════════════════════════════════════════════════════════════════╗ ║ ║\n"
              "║ ║ ║ ╔══════════════════════════════════════════════════════════════════╗ ║ ║ ║\n"
              "║ ║ ║ ║ ╔══════════════════════════════════════════════════════════════╗ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ╔══════════════════════════════════════════════════════════╗ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ╔══════════════════════════════════════════════════════╗ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ║ ╔══════════════════════════════════════════════════╗ ║ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ║ ║ ╔══════════════════════════════════════════════╗ ║ ║ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ║ ║ ║ ╔══════════════════════════════════════════╗ ║ ║ ║ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ║ ║ ║ ║ ╔══════════════════════════════════════╗ ║ ║ ║ ║ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ║ ║ ║ ║ ║ ╔══════════════════════════════════╗ ║ ║ ║ ║ ║ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ║ ║ ║ ║ ║ ║             Z  A  M              ║ ║ ║ ║ ║ ║ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ║ ║ ║ ║ ║ ╚══════════════════════════════════╝ ║ ║ ║ ║ ║ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ║ ║ ║ ║ ╚══════════════════════════════════════╝ ║ ║ ║ ║ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ║ ║ ║ ╚══════════════════════════════════════════╝ ║ ║ ║ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ║ ║ ╚══════════════════════════════════════════════╝ ║ ║ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ║ ╚══════════════════════════════════════════════════╝ ║ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ║ ╚══════════════════════════════════════════════════════╝ ║ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ║ ╚══════════════════════════════════════════════════════════╝ ║ ║ ║ ║ ║\n"
              "║ ║ ║ ║ ╚══════════════════════════════════════════════════════════════╝ ║ ║ ║ ║\n"
              "║ ║ ║ ╚══════════════════════════════════════════════════════════════════╝ ║ ║ ║\n"
              "║ ║ ╚══════════════════════════════════════════════════════════════════════╝ ║ ║\n"
              "║ ╚══════════════════════════════════════════════════════════════════════════╝ ║\n"
              "╚══════════════════════════════════════════════════════════════════════════════╝");
    // The innermost frame: rows 11 to 13, columns 22 to 57.
    EXPECT_EQ(cell_char(11, 22), 0xC9);
    EXPECT_EQ(cell_char(13, 57), 0xBC);
    EXPECT_EQ(screen_cells(12, 36, 7), "Z  A  M");
}

TEST_F(Benchdemo, MenuScreenWithTheFirstItemHighlighted) {
    std::string shown;
    std::uint8_t first = 0, second = 0, bar_end = 0;
    ASSERT_TRUE(run({[&] {
        shown = screen_as_text();
        first = cell_attr(5, 24);
        bar_end = cell_attr(5, 57);
        second = cell_attr(6, 24);
        headless_push_key('x');
    }}));
    EXPECT_EQ(end_.exit_code(), 0);
    EXPECT_EQ(shown,
              "╔══════════════════════════════════════════════════════════════════════════════╗\n"
              "║                                                                              ║\n"
              "║                        ZAM Demoprogramm - Auswahlmenü                        ║\n"
              "║                       ════════════════════════════════                       ║\n"
              "║                                                                              ║\n"
              "║                       1) Schleifen-Test (Ganzzahl)                           ║\n"
              "║                       2) Schleifen-Test (Fließkommazahl)                     ║\n"
              "║                       3) Datenbank-Test                                      ║\n"
              "║                       4) Index-Test mit UDF                                  ║\n"
              "║                                                                              ║\n"
              "║                       X) Programm-Ende                                       ║\n"
              "║                                                                              ║\n"
              "║                                                                              ║\n"
              "║                                                                              ║\n"
              "║                                                                              ║\n"
              "║                                                                              ║\n"
              "║                                                                              ║\n"
              "║                                                                              ║\n"
              "║                                                                              ║\n"
              "║                                                                              ║\n"
              "║                                                                              ║\n"
              "║                                                                              ║\n"
              "║                                                                              ║\n"
              "║                                                                              ║\n"
              "╚══════════════════════════════════════════════════════════════════════════════╝");
    EXPECT_EQ(first, settings.enhanced_color);
    EXPECT_EQ(bar_end, settings.enhanced_color);  // the bar is 34 wide
    EXPECT_EQ(second, settings.standard_color);
    // X quits: the screen is cleared and the cursor shown again.
    EXPECT_EQ(screen_as_text(), "");
    EXPECT_FALSE(cursor_shape_hidden(bios_cursor_shape()));
}

// Which screen the keys typed at the menu lead to.
TEST_F(Benchdemo, MenuChoosesByDigitLetterArrowsAndEnter) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> keys;
        std::string title;  // row 2 at the next wait; "" = the program ended
    };
    const std::vector<Case> cases = {
        {"digit 1", {'1'}, "║                ZAM Demoprogramm - Schleifentest (Ganzzahl)"},
        {"digit 2", {'2'}, "║               ZAM Demoprogramm - Schleifentest (Fließkomma)"},
        {"digit 3", {'3'}, "║                     ZAM Demoprogramm - Datenbank-Test"},
        {"digit 4", {'4'}, "║                   ZAM Demoprogramm - Index-Test mit UDF"},
        {"letter x", {'x'}, ""},
        {"letter X", {'X'}, ""},
        {"Enter on the first item", {key::enter}, "║                ZAM Demoprogramm - Schleifentest (Ganzzahl)"},
        {"Down Down Enter", {key::down, key::down, key::enter}, "║                     ZAM Demoprogramm - Datenbank-Test"},
        {"Right Enter", {key::right, key::enter}, "║               ZAM Demoprogramm - Schleifentest (Fließkomma)"},
        {"Up wraps to X", {key::up, key::enter}, ""},
        {"End Up Enter", {key::end, key::up, key::enter}, "║                   ZAM Demoprogramm - Index-Test mit UDF"},
        {"Down Down Home Enter", {key::down, key::down, key::home, key::enter},
         "║                ZAM Demoprogramm - Schleifentest (Ganzzahl)"},
        {"Esc shows the menu again", {key::esc}, std::string("║                        ") + "ZAM Demoprogramm - Auswahlmenü"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string title = "(no second wait)";
        ASSERT_TRUE(run({[&] {
                             for (auto k : c.keys) headless_push_key(k);
                         },
                         [&] { title = row(2); }}));
        EXPECT_EQ(end_.exit_code(), 0);
        if (c.title.empty()) {
            EXPECT_EQ(waits_seen_, 1) << "X ends the program at once";
            EXPECT_EQ(screen_as_text(), "");
        } else {
            EXPECT_EQ(title.substr(0, c.title.size()), c.title);
        }
        prompt_release();  // the quit came while a menu waited
    }
}

TEST_F(Benchdemo, EscAtTheStartPromptTouchesNoFile) {
    std::ofstream("test.dbf") << "kein dBASE";
    std::ofstream("testx.zix") << "kein Index";
    for (std::uint16_t choice : {'1', '2', '3', '4'}) {
        std::string prompt, after;
        ASSERT_TRUE(run({keys({choice}),
                         [&] {
                             prompt = row(22);
                             headless_push_key(key::esc);
                         },
                         [&] { after = row(2); }}));
        EXPECT_EQ(prompt, "║                ESC = Abbruch - andere Taste = Start...                       ║");
        EXPECT_NE(after.find("Auswahlmen"), std::string::npos) << "Esc goes back to the menu";
        prompt_release();
    }
    EXPECT_EQ(file_bytes("test.dbf"), std::vector<std::uint8_t>({'k', 'e', 'i', 'n', ' ', 'd', 'B', 'A', 'S', 'E'}));
    EXPECT_EQ(file_bytes("testx.zix").size(), 10u);
}

TEST_F(Benchdemo, DatabaseTestFindsTheXRecordAsThe887thInKeyOrder) {
    ScopedFixedClock clock({2024, 5, 6, 1, 10, 20, 30, 0});
    std::uint16_t found = 9;
    std::uint32_t recno = 0;
    std::vector<std::string> rows;
    ASSERT_TRUE(run({keys({'3'}),
                     keys({key::f1}),  // an extended key starts the test too
                     [&] {
                         found = settings.found_flag;
                         recno = recno_of(&test_table);
                         for (int r = 17; r <= 23; ++r) rows.push_back(row(r));
                         headless_push_key(key::esc);  // Esc too returns to the menu
                     },
                     [&] { EXPECT_EQ(test_table.work_area, nullptr) << "CLOSE DATABASES at the end"; }}));
    EXPECT_EQ(found, 1);
    EXPECT_EQ(recno, 1001u);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], "║                             Datei anlegen  Index aufbauen LOCATE ausführen   ║");
    EXPECT_EQ(rows[1], "║                Anfangszeit: 10:20:30       10:20:30       10:20:30           ║");
    EXPECT_EQ(rows[2], "║                Endzeit:     10:20:30       10:20:30       10:20:30           ║");
    EXPECT_EQ(rows[3], "║                Dauer:              0              0              0           ║");
    EXPECT_EQ(rows[4], "║                Gesamtdauer:                                      0           ║");
    EXPECT_EQ(rows[5], "║                ESC = Abbruch - andere Taste = Start...                       ║");
    EXPECT_EQ(rows[6], "║                Zurück zum Menü mit beliebiger Taste...                       ║");

    auto table = file_bytes("test.dbf");
    ASSERT_EQ(dbf_record_count(table), 1001u);
    std::vector<std::string> texts = dbf_texts(table);
    for (int n = 1; n <= 1000; ++n) ASSERT_EQ(texts[n - 1], rotated(n)) << "record " << n;
    EXPECT_EQ(texts[1000], std::string(26, 'X'));
    EXPECT_EQ(table.size(), 65u + 1001u * 27u);  // header, records, no end byte

    IndexCheckResult check = check_index_file("testx.zix", 4);
    EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems[0]);
    EXPECT_EQ(check.entry_size, 34);  // the single-field key: 26 bytes stored
    auto bytes = file_bytes("testx.zix");
    auto entries = index_entries(bytes.data(), bytes.size());
    auto model = model_entries(texts, false);
    ASSERT_EQ(entries.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(entries[i].recno, model[i].recno) << "entry " << i;
        ASSERT_EQ(entries[i].key, model[i].key) << "entry " << i;
    }
    EXPECT_EQ(entries[886].recno, 1001u);
}

// The table the database test leaves, read by an independent dBASE reader
// (Debian's python3-dbf, installed by scripts/deps.sh).
TEST_F(Benchdemo, AnIndependentReaderOpensTheDatabaseTestsTable) {
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-dbf is not installed (scripts/deps.sh)";
    ASSERT_TRUE(run({keys({'3'}), keys({key::enter}), keys({' '})}));
    std::ofstream("read.py") << R"PY(
import dbf, sys, warnings
warnings.simplefilter('ignore')
t = dbf.Table('test.dbf', codepage='cp437')
t.open(dbf.READ_ONLY)
info = [(n.upper(), chr(t.field_info(n)[0]), t.field_info(n)[1]) for n in t.field_names]
recs = [r['ftext'] for r in t]
print(info, len(recs), recs[0], recs[26], recs[999], recs[1000])
)PY";
    std::string out;
    FILE* p = popen("/usr/bin/python3 read.py 2>&1", "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_EQ(out, "[('FTEXT', 'C', 26)] 1001 ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKLMNOPQRSTUVWXYZ "
                   "LMNOPQRSTUVWXYZABCDEFGHIJK XXXXXXXXXXXXXXXXXXXXXXXXXX\n");
}

TEST_F(Benchdemo, IndexTestAfterTheDatabaseTestReplacesBothFiles) {
    ScopedFixedClock clock({2024, 5, 6, 1, 10, 20, 30, 0});
    std::vector<std::uint8_t> first_index;
    ASSERT_TRUE(run({keys({'3'}), keys({key::enter}), keys({' '}),
                     [&] {
                         first_index = file_bytes("testx.zix");
                         headless_push_key('4');
                     },
                     keys({key::enter}), keys({key::enter})}));
    EXPECT_FALSE(first_index.empty());
    auto table = file_bytes("test.dbf");
    ASSERT_EQ(dbf_record_count(table), 5000u);
    std::vector<std::string> texts = dbf_texts(table);
    for (int n = 1; n <= 5000; ++n) ASSERT_EQ(texts[n - 1], rotated(n)) << "record " << n;

    IndexCheckResult check = check_index_file("testx.zix", 4);
    EXPECT_TRUE(check.ok) << (check.problems.empty() ? "" : check.problems[0]);
    EXPECT_EQ(check.entry_size, 35);  // the function key keeps its zero byte
    auto bytes = file_bytes("testx.zix");
    auto entries = index_entries(bytes.data(), bytes.size());
    auto model = model_entries(texts, true);
    ASSERT_EQ(entries.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(entries[i].recno, model[i].recno) << "entry " << i;
        ASSERT_EQ(entries[i].key, model[i].key) << "entry " << i;
    }
    EXPECT_FALSE(fs::exists("testu.zix")) << "the compiled name is never used";
}

TEST_F(Benchdemo, RunningATestTwiceGivesTheSameFiles) {
    ScopedFixedClock clock({2024, 5, 6, 1, 10, 20, 30, 0});
    for (std::uint16_t choice : {'3', '4'}) {
        SCOPED_TRACE(static_cast<char>(choice));
        std::vector<std::uint8_t> table, index;
        ASSERT_TRUE(run({keys({choice}), keys({key::enter}), keys({' '}),
                         [&] {
                             table = file_bytes("test.dbf");
                             index = file_bytes("testx.zix");
                             headless_push_key(choice);
                         },
                         keys({key::enter}), keys({key::enter})}));
        EXPECT_EQ(file_bytes("test.dbf"), table);
        EXPECT_EQ(file_bytes("testx.zix"), index);
        prompt_release();
    }
}

TEST_F(Benchdemo, LoopTestsShowTheirTimesAndReturnToTheMenu) {
    ScopedFixedClock clock({2024, 5, 6, 1, 8, 0, 5, 0});
    for (std::uint16_t choice : {'1', '2'}) {
        SCOPED_TRACE(static_cast<char>(choice));
        std::vector<std::string> rows;
        std::string after;
        ASSERT_TRUE(run({keys({choice}), keys({'a'}),
                         [&] {
                             for (int r : {15, 16, 18, 22, 23}) rows.push_back(row(r));
                             headless_push_key('b');
                         },
                         [&] { after = row(2); }}));
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[0], "║                Anfangszeit: 08:00:05                                         ║");
        EXPECT_EQ(rows[1], "║                Endzeit:     08:00:05                                         ║");
        EXPECT_EQ(rows[2], "║                Dauer:              0 Sekunden                                ║");
        EXPECT_EQ(rows[3], "║                Zurück zum Menü mit beliebiger Taste...                       ║");
        EXPECT_EQ(rows[4], "║                                                                              ║");
        EXPECT_NE(after.find("Auswahlmen"), std::string::npos);
        prompt_release();
    }
}

TEST_F(Benchdemo, ATestAcrossMidnightShowsANegativeDuration) {
    TwoReadingClock clock({2024, 5, 6, 1, 23, 59, 58, 0}, {2024, 5, 7, 2, 0, 0, 3, 0});
    std::vector<std::string> rows;
    ASSERT_TRUE(run({keys({'1'}), keys({key::enter}), [&] {
                         rows = {screen_cells(15, 17, 21), screen_cells(16, 17, 21), screen_cells(18, 17, 30)};
                     }}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "Anfangszeit: 23:59:58");
    EXPECT_EQ(rows[1], "Endzeit:     00:00:03");
    EXPECT_EQ(rows[2], "Dauer:         -86395 Sekunden");
}

TEST_F(Benchdemo, TimesInSecondsWithoutMidnightCorrection) {
    struct Case {
        const char* time;
        double seconds;
    };
    for (const Case& c : {Case{"00:00:00", 0}, Case{"00:00:59", 59}, Case{"12:34:56", 45296},
                          Case{"23:59:59", 86399}}) {
        EXPECT_EQ(time_to_seconds(c.time), c.seconds) << c.time;
    }
    EXPECT_EQ(elapsed_seconds("10:00:00", "10:01:30"), 90);
    EXPECT_EQ(elapsed_seconds("23:59:58", "00:00:03"), -86395);
}

TEST_F(Benchdemo, FirstUpperRaisesTheFirstCharacterAndKeeps26) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"abc", "Abc"}, Case{"ABC", "ABC"}, Case{"", ""},
                          Case{"\x84pfel", "\x8E" "pfel"},          // äpfel -> Äpfel
                          Case{"\xE1" "e", "\xE1" "e"},             // ß stays
                          Case{"abcdefghijklmnopqrstuvwxyz0123", "Abcdefghijklmnopqrstuvwxyz"}}) {
        char out[256];
        first_upper(out, c.in);
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

TEST_F(Benchdemo, ReadOnlyTableEndsWithRuntimeError5AfterTheScreen) {
    std::ofstream("test.dbf") << "schreibgeschuetzt";
    ASSERT_EQ(chmod("test.dbf", 0444), 0);
    ASSERT_TRUE(run({keys({'3'}), keys({key::enter})}));
    EXPECT_EQ(end_.exit_code(), 1);
    EXPECT_EQ(end_.error(), 5);
    EXPECT_EQ(end_.output(), "\r\nZAM Laufzeitfehler Nr.: 000005\r\n\r\n");
    EXPECT_EQ(waits_seen_, 2) << "no key wait after the error";
    // The last screen stays: the test screen with its notice.
    EXPECT_EQ(row(23), "║                Test läuft...                                                 ║");
    EXPECT_EQ(file_bytes("test.dbf").size(), 17u);
    EXPECT_FALSE(fs::exists("testx.zix"));
}

}  // namespace
}  // namespace zam::benchdemo
