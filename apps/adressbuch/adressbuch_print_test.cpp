// Printing and the utilities of the address book, end to end: the printer
// output byte for byte, PACK, the index rebuild and the printer port.
#include <cstring>
#include <map>

#include "apps/adressbuch/adr_seed.hpp"
#include "apps/adressbuch/adr_test_env.hpp"
#include "runtime/platform/testing/fixed_clock.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/work_area.hpp"

namespace zam::adr::testing {
namespace {

std::string cp(const char* utf8) {
    std::string out;
    utf8_to_cp437(utf8, out);
    return out;
}
std::string pad(const std::string& s, std::size_t n) { return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), ' '); }

// Name order: Bauer, Müller (deleted, with a memo), Zander (no first name).
const std::vector<Address> kThree = {
    {"Hans", "Bauer", "Ring 1", "Köln", "NW", "50667", "0221-1", "0221-2", {3, 4, 1950}, "Erste Notiz"},
    {"", "Zander", "Allee 4", "Berlin", "BE", "10115", "030-1", "030-2", {9, 10, 1980}, "Dritte Notiz"},
    {"Anna", "Müller", "Weg 2", "Aachen", "NW", "52062", "0241-1", "0241-2", {5, 6, 1960}, "Zweite Notiz", true},
};

// One address label as the printer gets it: five lines of 56 characters
// (width 55 and the gap) and the empty line after the row.
std::string label(const std::string& l1, const std::string& l2, const std::string& l3) {
    std::string out;
    for (const std::string& l : {l1, l2, l3, std::string(" "), std::string()}) out += pad(pad(l, 55), 56) + "\r\n";
    return out + "\r\n";
}

std::string phone_line(const std::string& name, const char* work, const char* home) {
    return "\r\n" + pad(name, 50) + " " + pad(work, 13) + " " + pad(home, 13) + " ";
}

class AdressbuchPrint : public AdrTest {
protected:
    ScopedFixedClock clock_{LocalTime{2024, 2, 29, 4, 10, 0, 0, 0}};
    std::string shown_lname() { return screen_cells(9, 17, 25); }
};

TEST_F(AdressbuchPrint, LabelsOfEveryRecordInNameOrderReachLpt1ByteForByte) {
    seed_addresses(kThree);
    step([&] { keys({'N'}); });  // show Müller, then print
    step([&] {
        EXPECT_EQ(shown_lname(), pad(cp("Müller"), 25));
        keys({'R'});
    });
    step([&] {
        EXPECT_EQ(screen_cells(6, 47, 6), "Druck:");
        EXPECT_EQ(screen_cells(8, 47, 12), "Etiketten   ");
        EXPECT_EQ(screen_cells(10, 47, 12), "Ende        ");
        EXPECT_EQ(cell_attr(5, 45), 0x4F);
        keys({key::enter});
    });
    step([&] {
        // Back in the print menu after printing; the record is Müller again.
        EXPECT_EQ(row_text(22), "");
        EXPECT_EQ(work_area_of(book).recno, 3u);
        keys({key::esc});
    });
    step([&] {
        EXPECT_EQ(shown_lname(), pad(cp("Müller"), 25));
        keys({key::esc});
    });
    EXPECT_EQ(run(), 0);
    const std::string expected =
        label("Hans " + pad("Bauer", 25), pad("Ring 1", 50), "NW 50667 " + pad(cp("Köln"), 35)) +
        label("Anna " + pad(cp("Müller"), 25), pad("Weg 2", 50), "NW 52062 " + pad("Aachen", 35)) +
        label(" " + pad("Zander", 25), pad("Allee 4", 50), "BE 10115 " + pad("Berlin", 35));
    EXPECT_EQ(read_host_file("lpt1.prn"), expected);
}

TEST_F(AdressbuchPrint, TelephoneListHasItsHeadingOnTheFirstPageAndEndsWithAnEject) {
    // 61 addresses: the list takes a second page.
    std::vector<Address> rows;
    for (int i = 0; i < 61; ++i) {
        char last[16];
        std::snprintf(last, sizeof last, "Name%02d", i);
        rows.push_back({i == 5 ? "" : "Vor", last, "", "", "", "", "h" + std::to_string(i), "w" + std::to_string(i)});
    }
    seed_addresses(rows);
    step([&] { keys({'R', key::down, key::enter}); });
    step([&] {
        EXPECT_EQ(screen_cells(9, 47, 12), "Telefonliste");
        keys({key::down, key::enter});  // Ende
    });
    step([&] { keys({key::esc}); });
    EXPECT_EQ(run(), 0);

    const std::string dashes(79, '-');
    std::string expected = "\x0C" "Seite Nr.     1\r\n29.02.24\r\n" + std::string(34, ' ') + "Telefonliste\r\n\r\n";
    expected += phone_line("NAME", "Tel. Firma", "Tel. privat") + "\r\n" + dashes;
    int lines = 7;  // page lines so far: heading lines and the separator
    for (int i = 0; i < 61; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, i == 5 ? " Name%02d" : "Vor Name%02d", i);
        if (++lines > 60) {  // the page ends at a line end: form feed, one line end
            expected += "\r\n\x0C\r\n";
            lines = 2;
            expected += pad(name, 50) + " " + pad("w" + std::to_string(i), 13) + " " + pad("h" + std::to_string(i), 13) + " ";
            continue;
        }
        expected += phone_line(name, ("w" + std::to_string(i)).c_str(), ("h" + std::to_string(i)).c_str());
    }
    expected += "\r\n" + dashes + "\r\x0C";
    EXPECT_EQ(read_host_file("lpt1.prn"), expected);
}

TEST_F(AdressbuchPrint, PackFromTheDialogRemovesDeletedRecordsKeepsMemosAndIndexes) {
    seed_addresses(kThree);
    step([&] { keys({'D'}); });
    step([&] {
        EXPECT_EQ(screen_cells(6, 47, 15), "Dienstprogramme");
        EXPECT_EQ(screen_cells(11, 47, 13), "Ende         ");
        keys({key::enter});  // Verdichten
    });
    step([&] {
        EXPECT_EQ(screen_cells(10, 37, 17), "Datei verdichten?");
        EXPECT_EQ(screen_cells(11, 40, 2), "JA");
        EXPECT_EQ(screen_cells(11, 46, 4), "NEIN");
        keys({key::enter});  // JA
    });
    step([&] {
        EXPECT_EQ(row_text(22), "");
        EXPECT_EQ(record_count_of(&book), 2u);
        keys({key::esc, key::esc});
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(static_cast<unsigned char>(read_host_file("ADR.DBF")[4]), 2);
    expect_indexes_sound(2);
    const std::string dbt = read_host_file("ADR.DBT");
    EXPECT_NE(dbt.find("Erste Notiz"), std::string::npos);
    EXPECT_NE(dbt.find("Dritte Notiz"), std::string::npos);
    EXPECT_EQ(dbt.find("Zweite Notiz"), std::string::npos);
}

TEST_F(AdressbuchPrint, EscAndNeinInThePackQuestionLeaveTheTableUntouched) {
    seed_addresses(kThree);
    step([&] { keys({key::esc}); });
    EXPECT_EQ(run(), 0);  // builds the indexes
    const std::string dbf = read_host_file("ADR.DBF"), dbt = read_host_file("ADR.DBT"), zix = read_host_file("NAME.ZIX");
    step([&] { keys({'D', key::enter, key::esc}); });
    step([&] {
        EXPECT_EQ(screen_cells(8, 47, 10), "Verdichten") << "back in the utilities menu";
        keys({key::enter, key::right, key::enter});  // NEIN
    });
    step([&] {
        EXPECT_EQ(record_count_of(&book), 3u);
        keys({'N', 'E'});  // NEIN by letter, then Ende
    });
    step([&] { keys({key::esc}); });
    EXPECT_EQ(restart(), 0);
    EXPECT_EQ(read_host_file("ADR.DBF"), dbf);
    EXPECT_EQ(read_host_file("ADR.DBT"), dbt);
    EXPECT_EQ(read_host_file("NAME.ZIX"), zix);
}

class MessageWatcher : public DosServicesWrapper {
public:
    explicit MessageWatcher(DosServices& target) : DosServicesWrapper(target) {}
    DosResult<DosHandle> create(const char* name, std::uint8_t attributes) override {
        if (std::strstr(name, ".ZIX") != nullptr) messages.push_back(screen_cells(22, 0, 24));
        return DosServicesWrapper::create(name, attributes);
    }
    std::vector<std::string> messages;
};

TEST_F(AdressbuchPrint, IndexRebuildShowsItsFourMessagesAndEndsInNameOrder) {
    seed_addresses(kThree);
    step([&] { keys({key::esc}); });
    EXPECT_EQ(run(), 0);
    ScopedDosServices<MessageWatcher> watch;
    step([&] { keys({'F', key::end, key::enter, 'D', key::down, key::enter}); });
    step([&] {
        EXPECT_EQ(row_text(22), "");
        EXPECT_EQ(work_area_of(book).order, 1);
        EXPECT_EQ(current_order, 4) << "the order variable keeps its value";
        keys({key::esc, key::esc});
    });
    EXPECT_EQ(restart(), 0);
    // Each message is written over the one before (ORT keeps NAME's last
    // "-"; the two blanks after PLZ cover the end of LAND's).
    const std::vector<std::string> expected = {"Erzeuge --<NAME.ZIX>--  ", "Erzeuge --<ORT.ZIX>---  ",
                                               "Erzeuge --<LAND.ZIX>--  ", "Erzeuge --<PLZ.ZIX>--   "};
    EXPECT_EQ(watch->messages, expected);
    expect_indexes_sound(3);
}

// The search comes back to the order held in the program's variable, which
// the rebuild leaves as it was: after a rebuild in PLZ order (now name
// order) a search, found or left with Esc, brings back PLZ order.
TEST_F(AdressbuchPrint, SearchAfterARebuildBringsBackTheOrderOfTheVariable) {
    seed_addresses(kThree);
    step([&] { keys({'F', key::end, key::enter, 'D', key::down, key::enter, key::esc}); });
    step([&] {
        EXPECT_EQ(work_area_of(book).order, 1);
        keys({'S'});
    });
    step([&] {
        text("zan");
        keys({key::enter});
    });
    step([&] {
        EXPECT_EQ(screen_cells(9, 17, 6), "Zander");
        EXPECT_EQ(work_area_of(book).order, 4);
        keys({'F', key::enter, 'D', key::down, key::enter, key::esc, 'S', key::esc});
    });
    step([&] {
        EXPECT_EQ(work_area_of(book).order, 1) << "name order chosen, then rebuilt";
        keys({'F', key::end, key::enter, 'D', key::down, key::enter, key::esc, 'S', key::esc});
    });
    step([&] {
        EXPECT_EQ(work_area_of(book).order, 4) << "Esc in the search also restores the variable's order";
        keys({key::esc});
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(AdressbuchPrint, PrinterPortLpt3IsSavedInBookMemAndUsedAtOnceAndAfterARestart) {
    seed_addresses(kThree);
    step([&] { keys({'D', key::down, key::down, key::enter}); });
    step([&] {
        EXPECT_EQ(screen_cells(6, 27, 12), "Drucker-Port");
        EXPECT_EQ(screen_cells(10, 27, 7), "3) LPT3");
        keys({'3'});
    });
    step([&] {
        EXPECT_STREQ(whatport, "LPT3");
        keys({key::esc, 'R', key::enter});  // print labels at once
    });
    step([&] { keys({key::esc, key::esc}); });
    EXPECT_EQ(run(), 0);
    const std::string mem = read_host_file("BOOK.MEM");
    ASSERT_EQ(mem.size(), 24u);
    EXPECT_EQ(mem, std::string("\xAD\xDE\x14\x00\x09\x00whatport\x00\x05\x00LPT3\x00\xFF\xFF", 24));
    EXPECT_FALSE(file_there("lpt1.prn"));
    const std::size_t first = read_host_file("lpt3.prn").size();
    EXPECT_EQ(first, 3u * 6 * 2 + 3u * 5 * 56);

    step([&] { keys({'R', key::enter}); });
    step([&] { keys({key::esc, key::esc}); });
    EXPECT_EQ(restart(), 0);
    EXPECT_EQ(read_host_file("lpt3.prn").size(), 2 * first);
    EXPECT_FALSE(file_there("lpt1.prn"));
}

TEST_F(AdressbuchPrint, EscInThePrinterPortDialogKeepsThePort) {
    seed_addresses(kThree);
    step([&] { keys({'D', key::down, key::down, key::enter, key::esc}); });
    step([&] {
        EXPECT_STREQ(whatport, "LPT1");
        keys({key::esc, key::esc});
    });
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(file_there("BOOK.MEM"));
}

}  // namespace
}  // namespace zam::adr::testing
