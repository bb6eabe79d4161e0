// End-to-end runs of the address book through the headless display with
// scripted keys, each starting in an empty directory.
#include <cstdlib>
#include <cstring>
#include <map>

#include "apps/adressbuch/adr_seed.hpp"
#include "apps/adressbuch/adr_test_env.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/memvar/memvar_file.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/work_area.hpp"

namespace zam::adr::testing {
namespace {

using namespace std::string_literals;

const std::string kShadeRow(80, '\xB2');

// Remembers row 22 at every file the program creates (the moment the
// "Erzeuge" message must stand there).
class CreateWatcher : public DosServicesWrapper {
public:
    explicit CreateWatcher(DosServices& target) : DosServicesWrapper(target) {}
    DosResult<DosHandle> create(const char* name, std::uint8_t attributes) override {
        seen[name] = screen_cells(22, 0, 80);
        return DosServicesWrapper::create(name, attributes);
    }
    std::map<std::string, std::string> seen;
};

std::string padded(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }
std::string cp(const char* utf8) {
    std::string out;
    utf8_to_cp437(utf8, out);
    return out;
}

const std::vector<Address> kFour = {
    {"Hans", "Bauer", "Ring 1", "Köln", "NW", "50667", "0221-1", "0221-2", {3, 4, 1950}},
    {"Anna", "Müller", "Weg 2", "Aachen", "nw", "52062", "0241-1", "0241-2", {5, 6, 1960}},
    {"Otto", "Mülheim", "Platz 3", "Zwickau", "SN", "08056", "0375-1", "0375-2", {7, 8, 1970}},
    {"Paul", "Zander", "Allee 4", "berlin", "BE", "10115", "030-1", "030-2", {9, 10, 1980}},
};

class Adressbuch : public AdrTest {
protected:
    // The last name on the record screen.
    std::string shown_lname() { return row_text(9).substr(17, 25); }
    std::string shown_name() {
        std::string s = screen_cells(9, 17, 25);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return cp437_to_utf8(s);
    }
    void expect_shown(const char* last) { EXPECT_EQ(shown_name(), last); }
};

TEST_F(Adressbuch, FirstEntryCreatesTheFilesAndSavesTheAddressWithJ) {
    ScopedDosServices<CreateWatcher> watch;
    step([&] {
        // The first-entry screen: the record screen with empty GETs.
        EXPECT_EQ(screen_cells(2, 3, 16), "   Adressbuch   ");
        EXPECT_EQ(screen_cells(7, 5, 8), "Vorname ");
        EXPECT_EQ(screen_cells(11, 8, 7), cp("Straße "));
        EXPECT_EQ(screen_cells(22, 0, 80), kShadeRow) << "row 22 restored after the messages";
        EXPECT_EQ(cell_attr(1, 2), 0x4F);
        EXPECT_EQ(cell_attr(2, 3), 0x4B);  // BG+/R
        EXPECT_EQ(cell_attr(7, 5), 0x1B);  // BG+/B
        for (const char* f : {"ADR.DBF", "NAME.ZIX", "ORT.ZIX", "LAND.ZIX", "PLZ.ZIX"}) EXPECT_TRUE(file_there(f)) << f;
        enter_address("Anna", "Müller", "010280", "Hauptstr. 1", "Berlin", "BE", "10115", "030-1234", "030-5678");
    });
    step([&] {
        EXPECT_EQ(row_text(22), " Speichern (J/N): N");
        text("j");  // the picture makes it J
    });
    step([&] {
        // The menu: the new record on display, item 1's message on row 24.
        expect_shown("Müller");
        EXPECT_EQ(row_text(24), " Sätze in der Datei hinzufügen");
        EXPECT_EQ(row_text(23), " Anfg. Ändern Zurück Nächster Memo Folge Suchen Lösch. Report Dienstprogr. Ende");
        EXPECT_EQ(screen_cells(9, 54, 8), "01.02.80");
        keys({key::esc});
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(watch->seen["ADR.DBF"].substr(0, 21), "Erzeuge --<ADR.DBF>--");
    EXPECT_EQ(watch->seen["NAME.ZIX"].substr(0, 22), "Erzeuge --<NAME.ZIX>--");
    EXPECT_EQ(watch->seen["PLZ.ZIX"].substr(0, 21), "Erzeuge --<PLZ.ZIX>--");

    const std::string dbf = read_host_file("ADR.DBF");
    ASSERT_GE(dbf.size(), 353u + 192u);
    EXPECT_EQ(static_cast<unsigned char>(dbf[0]), 0x83);
    EXPECT_EQ(static_cast<unsigned char>(dbf[4]), 1);  // one record
    EXPECT_EQ(static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8, 353);
    EXPECT_EQ(static_cast<unsigned char>(dbf[10]) | static_cast<unsigned char>(dbf[11]) << 8, 192);
    const std::string rec = dbf.substr(353, 192);
    EXPECT_EQ(rec.substr(0, 1), " ");
    EXPECT_EQ(rec.substr(1, 25), padded("Anna", 25));
    EXPECT_EQ(rec.substr(26, 25), padded(cp("Müller"), 25));
    EXPECT_EQ(rec.substr(136, 2), "BE");
    EXPECT_EQ(rec.substr(174, 8), "19800201");
    expect_indexes_sound(1);
    // The name key: MÜLLER and ANNA, each padded to 25.
    auto bytes = read_host_file("NAME.ZIX");
    auto entries = index_entries(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::string(entries[0].key.begin(), entries[0].key.begin() + 50),
              padded(cp("MÜLLER"), 25) + padded("ANNA", 25));
}

TEST_F(Adressbuch, FirstEntryAnsweredWithLowerCaseNLeavesTheTableEmptyAndEnds) {
    step([&] { keys({key::esc}); });  // leave the GETs
    step([&] { text("n"); });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(static_cast<unsigned char>(read_host_file("ADR.DBF")[4]), 0);
    expect_indexes_sound(0);
    EXPECT_EQ(row_text(0), "") << "the screen is cleared at the end";
}

TEST_F(Adressbuch, AnEmptyBirthdayIsRefusedWithTheMessageUntilADateIsTyped) {
    step([&] { keys({key::enter, key::enter, key::enter}); });  // fname, lname, empty birthday
    step([&] {
        EXPECT_EQ(screen_cells(22, 0, 17), cp("ungültiges Datum."));
        keys({' '});  // ends the five-second wait
    });
    step([&] {
        EXPECT_EQ(row_text(22), "");
        text("311299");  // the cursor is still in the birthday GET
        keys({key::esc});
    });
    step([&] { text("N"); });
    EXPECT_EQ(run(), 0);
}

TEST_F(Adressbuch, ZurueckAndNaechsterStopAtBothEndsAndLetterZChoosesZurueck) {
    seed_addresses(kFour);
    step([&] {
        expect_shown("Bauer");  // name order, at the top
        keys({'Z'});
    });
    step([&] {
        expect_shown("Bauer");
        EXPECT_EQ(row_text(24), " Vorigen Satz anzeigen");
        keys({'N'});
    });
    step([&] {
        expect_shown("Mülheim");
        keys({'N', 'N'});
    });
    step([&] {
        expect_shown("Zander");
        keys({'N'});
    });
    step([&] {
        expect_shown("Zander");
        keys({'Z'});
    });
    step([&] {
        expect_shown("Müller");
        keys({key::esc});
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(Adressbuch, AddingAndChangingKeepTheFourIndexesSound) {
    seed_addresses(kFour);
    step([&] {
        keys({'A'});  // Anfg.
    });
    step([&] {
        EXPECT_EQ(screen_cells(7, 17, 25), std::string(25, ' ')) << "cleared edit copies";
        enter_address("Eva", "Adler", "020390", "Gasse 5", "Bonn", "NW", "53111", "0228-1", "0228-2");
    });
    step([&] { text("J"); });
    step([&] {
        expect_shown("Adler");  // the new record is current
        keys({0x8E});           // Ä: Ändern
    });
    step([&] {
        EXPECT_EQ(screen_cells(7, 17, 3), "Eva");
        keys({key::enter, key::enter, key::enter, key::enter});  // to the town
        text("Hamburg");
        keys({key::enter, key::enter, key::enter, key::enter, key::enter});
    });
    step([&] {
        EXPECT_EQ(row_text(22), " Speichern (J/N): J") << "the last answer is offered";
        keys({key::enter});
    });
    step([&] {
        EXPECT_EQ(screen_cells(13, 17, 7), "Hamburg");
        keys({key::esc});
    });
    EXPECT_EQ(run(), 0);
    expect_indexes_sound(5);
    auto bytes = read_host_file("ORT.ZIX");
    auto entries = index_entries(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(entries.size(), 5u);
    // UPPER(city) in key order: AACHEN, BERLIN, HAMBURG (record 5), KÖLN, ZWICKAU.
    EXPECT_EQ(entries[2].recno, 5u);
    EXPECT_EQ(std::string(entries[2].key.begin(), entries[2].key.begin() + 7), "HAMBURG");
    EXPECT_EQ(std::string(entries[1].key.begin(), entries[1].key.begin() + 6), "BERLIN");
}

TEST_F(Adressbuch, ChangeLeftWithEscAndSaveAnsweredNChangeNothing) {
    seed_addresses(kFour);
    step([&] { keys({0x8E}); });
    step([&] {
        text("Xaver");
        keys({key::esc});  // READ left with Esc: no question
    });
    step([&] {
        EXPECT_EQ(row_text(22), "");
        expect_shown("Bauer");
        keys({0x8E});
    });
    step([&] {
        text("Xaver");
        keys({key::pgdn});
    });
    step([&] {
        EXPECT_EQ(row_text(22), " Speichern (J/N): N");
        keys({'n'});
    });
    step([&] { keys({key::esc}); });
    const std::string before = read_host_file("ADR.DBF").substr(353);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read_host_file("ADR.DBF").substr(353), before);
}

TEST_F(Adressbuch, DeleteShowsGeloeschtAndRecallTakesItBack) {
    seed_addresses(kFour);
    step([&] { keys({'N', 'L'}); });
    step([&] {
        expect_shown("Mülheim");
        EXPECT_EQ(screen_cells(22, 0, 80), padded(cp("gelöscht"), 80));
        EXPECT_EQ(cell_attr(22, 0), 0x4B);  // BG+/R
        keys({key::esc});
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read_host_file("ADR.DBF")[353 + 2 * 192], '*');  // record 3

    step([&] {
        keys({'N'});
    });
    step([&] {
        EXPECT_EQ(screen_cells(22, 0, 8), cp("gelöscht"));
        keys({'L'});
    });
    step([&] {
        EXPECT_EQ(row_text(22), "");
        keys({key::esc});
    });
    EXPECT_EQ(restart(), 0);
    EXPECT_EQ(read_host_file("ADR.DBF")[353 + 2 * 192], ' ');
}

// Choosing order n in the pick list, then walking from the top.
struct OrderCase {
    int downs;
    std::uint16_t order;
    std::vector<const char*> walk;  // last names from the top
};

TEST_F(Adressbuch, EveryOrderOfTheOrderDialogWalksInItsKeyOrder) {
    const OrderCase cases[] = {
        {0, 1, {"Bauer", "Mülheim", "Müller", "Zander"}},
        {1, 2, {"Müller", "Zander", "Bauer", "Mülheim"}},   // AACHEN BERLIN KÖLN ZWICKAU
        {2, 3, {"Zander", "Bauer", "Müller", "Mülheim"}},   // BE NW NW SN (equal keys by record)
        {3, 4, {"Mülheim", "Zander", "Bauer", "Müller"}},   // 08056 10115 50667 52062
    };
    seed_addresses(kFour);
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.order);
        step([&] { keys({'F'}); });
        step([&] {
            EXPECT_EQ(screen_cells(11, 11, 12), "NAME        ");
            EXPECT_EQ(screen_cells(14, 11, 12), "PLZ         ");
            EXPECT_EQ(screen_cells(10, 10, 1), "\xDA");
            EXPECT_EQ(cell_attr(11, 11), 0x70) << "highlighted with the colours exchanged";
            for (int i = 0; i < c.downs; ++i) keys({key::down});
            keys({key::enter, 'Z', 'Z', 'Z', 'Z'});
        });
        for (std::size_t i = 0; i < c.walk.size(); ++i) {
            step([&, i] {
                expect_shown(c.walk[i]);
                EXPECT_EQ(work_area_of(book).order, c.order);
                EXPECT_EQ(current_order, static_cast<std::int16_t>(c.order));
                keys({static_cast<std::uint16_t>(i + 1 < c.walk.size() ? 'N' : key::esc)});
            });
        }
        EXPECT_EQ(restart(), 0);
    }
}

TEST_F(Adressbuch, PickListKeysAndEscLeaveTheOrder) {
    seed_addresses(kFour);
    step([&] { keys({'F', key::end}); });
    step([&] {
        EXPECT_EQ(cell_attr(14, 11), 0x70);
        EXPECT_EQ(cell_attr(11, 11), cell_attr(10, 11)) << "NAME drawn plain again";
        keys({key::home});
    });
    step([&] {
        EXPECT_EQ(cell_attr(11, 11), 0x70);
        keys({key::pgdn});
    });
    step([&] {
        EXPECT_EQ(cell_attr(14, 11), 0x70);
        keys({key::pgup, key::down, key::up, key::esc});
    });
    step([&] {
        EXPECT_EQ(work_area_of(book).order, 1);
        keys({key::esc});
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(Adressbuch, PickListScrollsAListLongerThanItsWindow) {
    StringList* list = nullptr;
    std::int16_t result = -1;
    ASSERT_FALSE(end_.run([&] {
        list = strlist_new();
        for (const char* s : {"EINS", "ZWEI", "DREI", "VIER", "FUENF", "SECHS"}) strlist_add(list, s);
        keys({key::down, key::down, key::down, key::down});
        step([&] {
            EXPECT_EQ(screen_cells(11, 11, 5), "ZWEI ");
            EXPECT_EQ(screen_cells(14, 11, 5), "FUENF");
            EXPECT_EQ(cell_attr(14, 11), 0x70);
            keys({key::end});
        });
        step([&] {
            EXPECT_EQ(screen_cells(14, 11, 5), "SECHS");
            keys({key::pgup, key::up});
        });
        step([&] {
            EXPECT_EQ(screen_cells(11, 11, 4), "EINS");
            keys({key::down, key::enter});
        });
        result = pick_list(list, 11, 11, 14, 22, 1);
        strlist_free(list);
    }));
    EXPECT_EQ(result, 2);
}

TEST_F(Adressbuch, SearchFindsMuelInNameOrderAndAFailedSearchGoesBack) {
    seed_addresses(kFour);
    step([&] { keys({'F', key::end, key::enter, 'S'}); });  // PLZ order, then Suchen
    step([&] {
        EXPECT_EQ(screen_cells(6, 11, 33), "         Gesuchten Namen eingeben");
        EXPECT_EQ(screen_cells(7, 11, 15), "  Nachname:    ");
        EXPECT_EQ(cell_attr(5, 10), 0x4F);
        text("mül");
        keys({key::enter});
    });
    step([&] {
        expect_shown("Mülheim");  // the first MÜL... in name order
        EXPECT_EQ(work_area_of(book).order, 4) << "the order comes back";
        keys({'S'});
    });
    step([&] {
        text("XYZ");
        keys({key::enter});
    });
    step([&] {
        EXPECT_EQ(row_text(22), "XYZ nicht gefunden.");
        keys({' '});
    });
    step([&] {
        expect_shown("Mülheim");
        EXPECT_EQ(row_text(22), "");
        keys({'S'});
    });
    step([&] {
        text("ZAN");
        keys({key::esc});
    });
    step([&] {
        expect_shown("Mülheim");
        EXPECT_EQ(work_area_of(book).order, 4);
        keys({key::esc});
    });
    EXPECT_EQ(run(), 0);
}

TEST_F(Adressbuch, MemoDialogSavesARemarkAndEscDropsAChange) {
    seed_addresses(kFour);
    step([&] { keys({'M'}); });
    step([&] {
        EXPECT_EQ(screen_cells(19, 6, 24), "[ \"Ctrl-W\" - Speichern ]");
        EXPECT_EQ(cell_attr(5, 1), 0x5E);
        text("Ruft abends an.");
        keys({key::ctrl_w});
    });
    step([&] {
        EXPECT_EQ(screen_cells(5, 1, 2), "\xB2\xDA") << "the record screen is back";
        keys({'M'});
    });
    step([&] {
        EXPECT_EQ(screen_cells(6, 2, 15), "Ruft abends an.");
        text("Nie ");
        keys({key::esc});
    });
    step([&] { keys({key::esc}); });
    EXPECT_EQ(run(), 0);
    const std::string dbt = read_host_file("ADR.DBT");
    EXPECT_NE(dbt.find("Ruft abends an.\x1A"), std::string::npos);
    EXPECT_EQ(dbt.find("Nie "), std::string::npos);
}

TEST_F(Adressbuch, MonoInAnyCaseAnywhereInTheTailDrawsWithoutColours) {
    seed_addresses(kFour);
    step([&] {
        EXPECT_EQ(cell_attr(1, 2), 0x0F);
        EXPECT_EQ(cell_attr(5, 2), 0x0F);
        EXPECT_EQ(cell_attr(2, 3), 0x07);
        EXPECT_EQ(cell_attr(22, 0), 0x07);
        EXPECT_EQ(settings.standard_color, 0x07);
        keys({'S'});
    });
    step([&] {
        EXPECT_EQ(cell_attr(5, 10), 0x0F);
        keys({key::esc, key::esc});
    });
    EXPECT_EQ(run(" x mOnO y"), 0);
}

TEST_F(Adressbuch, BookMemChoosesThePrinterOnlyForLpt1ToLpt4) {
    seed_addresses(kFour);
    struct Case {
        std::string stored;
        const char* port;
    };
    const Case cases[] = {{"LPT3"s + '\0', "LPT3"}, {"../x"s + '\0', "LPT1"}, {"LPT5"s + '\0', "LPT1"},
                          {std::string(40, 'A'), "LPT1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string value = c.stored;
        MemVar list[] = {{0, "whatport", static_cast<std::uint16_t>(value.size()), value.data()},
                         {memvar_list_end, nullptr, 0, nullptr}};
        ASSERT_FALSE(end_.run([&] { save_variables(0, memvar_file_name, list); }));
        step([&] {
            EXPECT_STREQ(whatport, c.port);
            keys({key::esc});
        });
        EXPECT_EQ(restart(), 0);
    }
}

TEST_F(Adressbuch, AMissingPlzIndexIsRebuiltAtStart) {
    seed_addresses(kFour);
    step([&] { keys({key::esc}); });
    EXPECT_EQ(run(), 0);
    std::filesystem::remove("PLZ.ZIX");
    ScopedDosServices<CreateWatcher> watch;
    step([&] { keys({'F', key::end, key::enter, 'Z', 'Z', 'Z'}); });
    step([&] {
        expect_shown("Mülheim");
        keys({key::esc});
    });
    EXPECT_EQ(restart(), 0);
    EXPECT_EQ(watch->seen.size(), 1u);
    EXPECT_EQ(watch->seen["PLZ.ZIX"], padded("Erzeuge --<PLZ.ZIX>--", 80));
    expect_indexes_sound(4);
}

TEST_F(Adressbuch, ASecondCopyOnTheSameFilesEndsWithRuntimeError261) {
    seed_addresses(kFour);
    step([&] { keys({key::esc}); });
    EXPECT_EQ(run(), 0);
    const std::string before = read_host_file("ADR.DBF");
    // The first copy holds the table open exclusively.
    auto held = dos_services().open("ADR.DBF", 0x92);
    ASSERT_EQ(held.error, 0);
    EXPECT_EQ(restart(), 1);
    EXPECT_EQ(error(), 261);
    dos_services().close(held.value);
    EXPECT_EQ(read_host_file("ADR.DBF"), before);
    expect_indexes_sound(4);
}

// Debian's interpreter, whose module directory holds python3-dbf.
bool python_dbf_available() { return std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0; }

TEST_F(Adressbuch, TheFilesOpenInAnotherDbaseClientAfterEditingAndPack) {
    if (!python_dbf_available()) GTEST_SKIP() << "python3-dbf is not installed (scripts/deps.sh)";
    seed_addresses(kFour);
    step([&] { keys({'N', 'M'}); });  // Mülheim's remark
    step([&] {
        text("Zweite Zeile");
        keys({key::home, key::enter, key::up});
        text("Erste");
        keys({key::ctrl_w});
    });
    step([&] { keys({'N', 'L', 'D', key::enter, key::enter}); });  // delete Müller, PACK
    step([&] { keys({key::esc, key::esc}); });
    EXPECT_EQ(run(), 0);
    std::ofstream("read.py") << R"PY(
import dbf, sys, warnings
warnings.simplefilter('ignore')
t = dbf.Table('ADR.DBF', codepage='cp437')
t.open(dbf.READ_ONLY)
rows = [(r.lname.rstrip(), r.city.rstrip(), r.bdate.strftime('%Y%m%d'), r.comment) for r in t]
want = [('Bauer', 'Köln', '19500403', ''), ('Mülheim', 'Zwickau', '19700807', 'Erste\rZweite Zeile'),
        ('Zander', 'berlin', '19801009', '')]
ok = [f.upper() for f in t.field_names] == ['FNAME', 'LNAME', 'ADDRES', 'CITY', 'STATE', 'ZIP', 'HPHONE', 'WPHONE', 'BDATE', 'COMMENT']
print(rows)
sys.exit(0 if ok and rows == want else 1)
)PY";
    EXPECT_EQ(std::system("/usr/bin/python3 read.py"), 0);
}

}  // namespace
}  // namespace zam::adr::testing
