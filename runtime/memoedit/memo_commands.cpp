// The ^K commands: find, find next, read a file into the text, write the
// text to a file.
//
// Where a search begins: at the cursor on the current line (a match may
// start at the cursor column itself), then the following lines from their
// start; there is no wrap to the top.  A match puts the cursor just after
// its first character, so ^K L, which searches again from the cursor,
// finds the next occurrence after the one found last (overlapping ones
// included).
#include <cstring>

#include "runtime/core/arena.hpp"
#include "runtime/core/gate.hpp"
#include "runtime/memoedit/memo_editor_state.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/text_file.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::memoedit {

namespace {

char g_search[kSearchMax + 1] = {};
char g_file_name[kFileNameMax + 1] = {};

std::uint8_t fold(std::uint8_t b) {
    if (b >= 'a' && b <= 'z') return static_cast<std::uint8_t>(b - 'a' + 'A');
    switch (b) {
        case 0x84: return 0x8E;  // ä Ä
        case 0x94: return 0x99;  // ö Ö
        case 0x81: return 0x9A;  // ü Ü
        default: return b;
    }
}

bool matches_at(const std::uint8_t* line, const char* pattern, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (fold(line[i]) != fold(static_cast<std::uint8_t>(pattern[i]))) return false;
    return true;
}

int round_up_8(int n) { return (n + 7) / 8 * 8; }

// Bytes read from a file in line form, in place: CR and 8Dh end a line, LF
// is dropped, the 1Ah (always present) ends the text and becomes its last
// zero.  Answers the converted length, that zero included.
std::uint32_t to_line_form(std::uint8_t* bytes) {
    std::uint32_t out = 0;
    for (std::uint32_t in = 0;; ++in) {
        const std::uint8_t b = bytes[in];
        if (b == 0x1A) break;
        if (b == 0x0A) continue;
        bytes[out++] = (b == 0x0D || b == 0x8D) ? 0 : b;
    }
    bytes[out++] = 0;
    return out;
}

}  // namespace

char* search_text() { return g_search; }

void search(Editor& e) {
    const std::size_t n = std::strlen(g_search);
    if (n > 0) {
        std::uint32_t line = e.current_line;
        std::size_t from = static_cast<std::size_t>(e.cursor_column);
        for (;;) {
            const std::size_t length = line_length(e, line);
            for (std::size_t pos = from; pos + n <= length; ++pos) {
                if (!matches_at(e.text + line + pos, g_search, n)) continue;
                e.current_line = line;
                e.cursor_column = static_cast<int>(pos) + 1;
                const int c = e.cursor_column;
                e.h_offset = c > e.area_width ? round_up_8(c - e.area_width) : 0;
                redraw(e);
                return;
            }
            if (is_last_line(e, line)) break;
            line = next_line(e, line);
            from = 0;
        }
    }
    note(e, "*nicht gefunden*");
}

void read_file_into_text(Editor& e, const char* name) {
    e.changed = true;
    auto opened = gate_call().open(name, dos_open::read);
    if (!opened.ok()) {
        note(e, "Datei nicht gefunden");
        return;
    }
    const DosHandle handle = opened.value;
    // capacity + 1 bytes tell a file that is too large; one more for the 1Ah.
    const std::uint32_t want = e.capacity + 1;
    ArenaGrant block = alloc_fixed(paragraphs_for(std::size_t{want} + 1));
    auto* bytes = static_cast<std::uint8_t*>(block.data);
    auto got = gate_call_raising().read(handle, bytes, want);
    gate_call_raising().close(handle);
    if (!got.ok() || got.value >= want) {
        mem_free(block.segment);
        if (got.ok()) note(e, "Memo zu groß, evtl. Datenverlust"_cp437);
        return;
    }
    bytes[got.value] = 0x1A;
    std::uint32_t count = to_line_form(bytes);
    const std::uint32_t used = e.text_end - e.text_start + 1;
    const std::uint32_t room = e.capacity > used ? e.capacity - used : 0;
    if (count > room && room > 0) {
        // Cut to the room, ending a line there; the user is told.
        count = room;
        bytes[count - 1] = 0;
        note(e, "Memo zu groß, evtl. Datenverlust"_cp437);
    }
    if (replace_text(e, e.current_line, 0, bytes, count))
        break_long_lines(e, e.current_line, e.current_line + count);
    mem_free(block.segment);
}

void write_text_to_file(Editor& e, const char* name) {
    ArenaGrant block = alloc_fixed(paragraphs_for(1040));
    auto* file = static_cast<TextFile*>(block.data);
    if (text_open(*file, name, text_write_new) == 1) {
        std::uint32_t line = e.text_start;
        for (;;) {
            text_write(*file, reinterpret_cast<const char*>(e.text + line));
            text_write(*file, "\r\n");
            if (is_last_line(e, line)) break;
            line = next_line(e, line);
        }
        text_write(*file, "\x1A");
        text_close(*file);
    }
    mem_free(block.segment);
}

void k_command(Editor& e) {
    write_back(e);
    place_cursor(e);
    switch (wait_key() & 0x1F) {
        case 0x06: {  // F
            char input[kSearchMax + 1];
            if (prompt(e, "Suchen: ", input, kSearchMax) != 0) {
                std::memcpy(g_search, input, sizeof g_search);
                search(e);
            } else {
                draw_header(e);
            }
            break;
        }
        case 0x0C:  // L
            search(e);
            break;
        case 0x12: {  // R
            const int r = prompt(e, "Eingabedatei: ", g_file_name, kFileNameMax);
            if (r == 1) {
                read_file_into_text(e, g_file_name);
            } else if (r == 2) {
                // A name that filled the input may be cut: never open another file.
                e.changed = true;
                note(e, "Datei nicht gefunden");
            }
            redraw(e);
            break;
        }
        case 0x17: {  // W
            if (prompt(e, "Ausgabedatei: ", g_file_name, kFileNameMax) == 1) write_text_to_file(e, g_file_name);
            redraw(e);
            break;
        }
        default:
            break;
    }
}

}  // namespace zam::memoedit
