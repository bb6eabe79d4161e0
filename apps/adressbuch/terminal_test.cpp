// The address book in a real terminal: the program itself runs in an
// 80 x 25 tmux window in an empty directory, keys arrive through send-keys,
// and the window's rows are compared with the record screen's, the menu's
// and the dialogs' rows and columns.  Skipped without tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <utility>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A row of the capture as code points, so columns can be indexed.
std::u32string decode(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        char32_t cp = b;
        int len = 1;
        if (b >= 0xF0) { cp = b & 0x07; len = 4; }
        else if (b >= 0xE0) { cp = b & 0x0F; len = 3; }
        else if (b >= 0xC0) { cp = b & 0x1F; len = 2; }
        for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out += cp;
        i += static_cast<size_t>(len);
    }
    return out;
}

class Window {
public:
    Window(const std::string& program, const std::string& dir, const std::string& tail)
        : sock_("zamadr" + std::to_string(getpid())) {
        std::string inner = "cd " + dir + " && env LANG=C.UTF-8 TERM=tmux-256color " + program + tail +
                            "; echo program-ended; sleep 30";
        run(tmux() + " -u -f /dev/null new-session -d -s z -x 80 -y 25 '" + inner + "'");
    }
    ~Window() { run(tmux() + " kill-server 2>/dev/null"); }
    std::vector<std::u32string> rows() {
        std::vector<std::u32string> r;
        std::istringstream in(run(tmux() + " capture-pane -t z -p"));
        std::string line;
        while (std::getline(in, line)) r.push_back(decode(line));
        r.resize(25);
        return r;
    }
    // The text at row, col (UTF-8 given), as the window shows it now.
    bool shows(int row, int col, const std::string& utf8) {
        std::u32string want = decode(utf8);
        std::u32string line = rows()[static_cast<size_t>(row)];
        line.resize(std::max<size_t>(line.size(), 80), U' ');
        return line.compare(static_cast<size_t>(col), want.size(), want) == 0;
    }
    // Polls for up to 5 s.
    bool wait_for(int row, int col, const std::string& utf8) {
        for (int i = 0; i < 100; ++i) {
            if (shows(row, col, utf8)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string dump() {
        std::string s;
        for (auto& r : rows()) {
            for (char32_t c : r) s += c < 0x80 ? static_cast<char>(c) : '#';
            s += '\n';
        }
        return s;
    }
    // Foreground and background (ANSI numbers, 8-15 bright; -1 default) of
    // the cells of one row, from capture-pane -e.
    std::vector<std::pair<int, int>> colours(int row) {
        // The attributes carry over from one line of the capture to the next.
        std::istringstream in(run(tmux() + " capture-pane -t z -p -e -N"));
        std::string line;
        std::vector<std::pair<int, int>> cells;
        int fg = -1, bg = -1;
        bool bold = false;
        for (int r = 0; r <= row && std::getline(in, line); ++r) {
            cells.clear();
            for (size_t i = 0; i < line.size();) {
                unsigned char b = static_cast<unsigned char>(line[i]);
                if (b == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
                    size_t j = i + 2;
                    std::vector<int> ps{0};
                    while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == ';')) {
                        if (line[j] == ';') ps.push_back(0);
                        else ps.back() = ps.back() * 10 + (line[j] - '0');
                        ++j;
                    }
                    for (size_t k = 0; j < line.size() && line[j] == 'm' && k < ps.size(); ++k) {
                        const int p = ps[k];
                        if (p == 0) fg = bg = -1, bold = false;
                        else if (p == 1) bold = true;
                        else if (p == 22) bold = false;
                        else if (p >= 30 && p <= 37) fg = p - 30;
                        else if (p == 39) fg = -1;
                        else if (p >= 40 && p <= 47) bg = p - 40;
                        else if (p == 49) bg = -1;
                        else if (p >= 90 && p <= 97) fg = p - 90 + 8;
                        else if (p >= 100 && p <= 107) bg = p - 100 + 8;
                        else if ((p == 38 || p == 48) && k + 2 < ps.size() && ps[k + 1] == 5) {
                            (p == 38 ? fg : bg) = ps[k + 2];
                            k += 2;
                        }
                    }
                    i = j + 1;
                    continue;
                }
                int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
                i += static_cast<size_t>(len);
                cells.push_back({fg >= 0 && fg < 8 && bold ? fg + 8 : fg, bg});
            }
        }
        cells.resize(80, {-1, -1});
        return cells;
    }
    void send(const std::string& keys) { run(tmux() + " send-keys -t z " + keys); }
    void type(const std::string& text) { send("-l '" + text + "'"); }

private:
    std::string tmux() { return "tmux -L " + sock_; }
    std::string sock_;
};

std::string program_path() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    return (std::filesystem::path(self).parent_path() / "adressbuch").string();
}

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/zam-adr-tmux-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

#define EXPECT_SHOWS(w, row, col, text) EXPECT_TRUE((w).wait_for(row, col, text)) << (w).dump()

TEST(AdressbuchTerminal, MainPathsInAnEightyByTwentyFiveWindow) {
    if (!have_tmux()) GTEST_SKIP() << "tmux missing (scripts/deps.sh installs it)";
    const std::string program = program_path();
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "the adressbuch program is not built";
    TempDir dir;
    Window w(program, dir.path, "");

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
    EXPECT_EQ(w.colours(2)[3], std::make_pair(14, 1));
    EXPECT_EQ(w.colours(2)[2], std::make_pair(15, 1));
    EXPECT_EQ(w.colours(7)[5], std::make_pair(14, 4));
    for (const char* f : {"ADR.DBF", "ADR.DBT", "NAME.ZIX", "ORT.ZIX", "LAND.ZIX", "PLZ.ZIX"})
        EXPECT_TRUE(std::filesystem::exists(dir.path + "/" + f)) << f;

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
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "the adressbuch program is not built";
    TempDir dir;
    Window w(program, dir.path, " mono");
    EXPECT_SHOWS(w, 2, 2, "│   Adressbuch   │");
    w.send("Escape");
    EXPECT_SHOWS(w, 22, 1, "Speichern (J/N): N");
    w.send("N");
    EXPECT_TRUE(w.wait_for(0, 0, "program-ended")) << w.dump();
}

}  // namespace
