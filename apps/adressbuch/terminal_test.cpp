// The address book in a real terminal: the program itself runs in an
// 80 x 25 tmux window in an empty directory, keys arrive through send-keys,
// and the window's rows are compared with the record screen's, the menu's
// and the dialogs' rows and columns.  Skipped without tmux.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "runtime/platform/testing/scratch_dir.hpp"
#include "runtime/platform/testing/terminal_cells.hpp"
#include "runtime/platform/testing/tmux_session.hpp"

namespace zam {
namespace {

namespace fs = std::filesystem;

// The address book in its own empty directory; when it ends, the window
// says so.
struct AdrWindow {
    ScratchDir dir{"zam-adr-tmux"};
    TmuxSession session;
    AdrWindow(const std::string& program, const std::string& tail)
        : session("zamadr", {.command = program + tail, .dir = dir.path().string(), .on_end = "echo program-ended"}) {}

    // The text at row, col (UTF-8 given), as the window shows it now.
    bool shows(int row, int col, const std::string& utf8) {
        std::u32string want = decode_utf8(utf8);
        std::u32string line = row_glyphs(parse_capture(session.capture()), row);
        return line.compare(static_cast<std::size_t>(col), want.size(), want) == 0;
    }
    // Polls for up to 5 s.
    bool wait_for(int row, int col, const std::string& utf8) {
        return TmuxSession::wait_until([&] { return shows(row, col, utf8); });
    }
    // Foreground and background (ANSI numbers, 8-15 bright; -1 default) of
    // one cell.
    std::pair<int, int> colours(int row, int col) {
        const TerminalRows rows = parse_capture(session.capture(true));
        const TerminalCell& c = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
        return {c.fg, c.bg};
    }
    std::string dump() { return session.capture(); }
    void send(const std::string& keys) { session.send(keys); }
    void type(const std::string& text) { session.type(text); }
};

std::string program_path() { return (fs::path(own_executable()).parent_path() / "adressbuch").string(); }

#define EXPECT_SHOWS(w, row, col, text) EXPECT_TRUE((w).wait_for(row, col, text)) << (w).dump()

TEST(AdressbuchTerminal, MainPathsInAnEightyByTwentyFiveWindow) {
    if (!have_tmux()) GTEST_SKIP() << "tmux missing (scripts/deps.sh installs it)";
    const std::string program = program_path();
    if (!fs::exists(program)) GTEST_SKIP() << "the adressbuch program is not built";
    AdrWindow w(program, "");

    // The first-entry screen on the shaded background.
    EXPECT_SHOWS(w, 2, 2, "│   Adressbuch   │");
    EXPECT_SHOWS(w, 0, 0, "▓▓▓▓");
    EXPECT_SHOWS(w, 5, 2, "┌──");
    EXPECT_SHOWS(w, 7, 5, "Vorname ");
    EXPECT_SHOWS(w, 9, 6, "Nachname ");
    EXPECT_SHOWS(w, 9, 44, "Geboren ");
    EXPECT_SHOWS(w, 9, 54, "  .  .  ");
    EXPECT_SHOWS(w, 11, 8, "Straße ");
    EXPECT_SHOWS(w, 15, 10, "Land ");
    EXPECT_SHOWS(w, 15, 21, "PLZ ");
    EXPECT_SHOWS(w, 17, 32, "Tel. gesch. ");
    EXPECT_SHOWS(w, 19, 2, "└──");  // row 20 is the shadow
    EXPECT_SHOWS(w, 22, 0, "▓▓▓▓");
    // Colours: the title BG+/R, the labels BG+/B, the title box 4Fh (ANSI
    // numbers: cyan 6, red 1, blue 4, white 7; +8 bright).
    EXPECT_EQ(w.colours(2, 3), std::make_pair(14, 1));
    EXPECT_EQ(w.colours(2, 2), std::make_pair(15, 1));
    EXPECT_EQ(w.colours(7, 5), std::make_pair(14, 4));
    for (const char* f : {"ADR.DBF", "ADR.DBT", "NAME.ZIX", "ORT.ZIX", "LAND.ZIX", "PLZ.ZIX"})
        EXPECT_TRUE(fs::exists(w.dir.path() / f)) << f;

    w.type("Anna");
    w.send("Enter");
    w.type("Müller");
    w.send("Enter");
    w.type("010280");
    w.type("Weg 1");
    w.send("Enter");
    w.type("Berlin");
    w.send("Enter");
    w.type("BE");
    w.type("10115");
    w.send("Enter Enter Enter");
    EXPECT_SHOWS(w, 22, 1, "Speichern (J/N): N");
    w.type("j");

    // The menu with the new record.
    EXPECT_SHOWS(w, 23, 0, " Anfg. Ändern Zurück Nächster Memo Folge Suchen Lösch. Report Dienstprogr. Ende");
    EXPECT_SHOWS(w, 24, 0, " Sätze in der Datei hinzufügen");
    EXPECT_SHOWS(w, 7, 17, "Anna");
    EXPECT_SHOWS(w, 9, 17, "Müller");
    EXPECT_SHOWS(w, 9, 54, "01.02.80");
    EXPECT_SHOWS(w, 15, 17, "BE");

    // Search in a box, found.
    w.send("S");
    EXPECT_SHOWS(w, 6, 11, "         Gesuchten Namen eingeben");
    EXPECT_SHOWS(w, 7, 11, "  Nachname:");
    w.type("mül");
    w.send("Enter");
    EXPECT_SHOWS(w, 9, 17, "Müller");
    EXPECT_SHOWS(w, 6, 11, "                    ");  // the box is gone

    // The order dialog's pick list, left with Esc.
    w.send("F");
    EXPECT_SHOWS(w, 10, 10, "┌────────────┐");
    EXPECT_SHOWS(w, 11, 11, "NAME");
    EXPECT_SHOWS(w, 14, 11, "PLZ");
    w.send("Escape");
    EXPECT_SHOWS(w, 11, 8, "Straße ");  // the record screen again: an Esc
                                        // followed at once by a key is Alt

    // Delete and the "gelöscht" line; Nächster on the last record stays.
    w.send("L");
    EXPECT_SHOWS(w, 22, 0, "gelöscht");
    w.send("N");
    EXPECT_SHOWS(w, 9, 17, "Müller");
    w.send("L");
    EXPECT_SHOWS(w, 22, 0, "        ");

    w.send("Escape");
    EXPECT_TRUE(w.wait_for(0, 0, "program-ended")) << w.dump();
}

TEST(AdressbuchTerminal, MonoStartDrawsTheSameScreen) {
    if (!have_tmux()) GTEST_SKIP() << "tmux missing (scripts/deps.sh installs it)";
    const std::string program = program_path();
    if (!fs::exists(program)) GTEST_SKIP() << "the adressbuch program is not built";
    AdrWindow w(program, " mono");
    EXPECT_SHOWS(w, 2, 2, "│   Adressbuch   │");
    w.send("Escape");
    EXPECT_SHOWS(w, 22, 1, "Speichern (J/N): N");
    w.send("N");
    EXPECT_TRUE(w.wait_for(0, 0, "program-ended")) << w.dump();
}

}  // namespace
}  // namespace zam
