// The text in line form and the line buffer: finding lines, the room rule,
// replacing bytes, loading and writing back the current line.
#include <cstring>

#include "runtime/memoedit/memo_editor_state.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::memoedit {

std::uint32_t line_length(const Editor& e, std::uint32_t line) {
    std::uint32_t i = line;
    while (i < e.text_end && e.text[i] != 0) ++i;
    return i - line;
}

bool is_last_line(const Editor& e, std::uint32_t line) { return line + line_length(e, line) >= e.text_end; }

bool is_first_line(const Editor& e, std::uint32_t line) { return line <= e.text_start; }

std::uint32_t next_line(const Editor& e, std::uint32_t line) { return line + line_length(e, line) + 1; }

std::uint32_t previous_line(const Editor& e, std::uint32_t line) {
    std::uint32_t i = line - 1;  // the zero that ends the previous line
    while (i > e.text_start && e.text[i - 1] != 0) --i;
    return i;
}

int buffer_length(const Editor& e) {
    int n = kLineMax;
    while (n > 0 && e.line[n - 1] == ' ') --n;
    return n;
}

int current_length(const Editor& e) {
    return e.line_loaded ? buffer_length(e) : static_cast<int>(line_length(e, e.current_line));
}

bool make_room(Editor& e, std::uint32_t grow) {
    // The final zero counts too: a text that filled the capacity without it
    // would be saved as capacity + 1 bytes, which no load takes back.
    if ((e.text_end - e.text_start) + 1 + grow > e.capacity) {
        note(e, "Memo zu groß, evtl. Datenverlust"_cp437);
        return false;
    }
    return true;
}

bool replace_text(Editor& e, std::uint32_t at, std::uint32_t old_count, const std::uint8_t* bytes,
                  std::uint32_t count) {
    if (count > old_count && !make_room(e, count - old_count)) return false;
    const std::uint32_t tail = e.text_end + 1 - (at + old_count);  // final zero included
    std::memmove(e.text + at + count, e.text + at + old_count, tail);
    if (count > 0) std::memcpy(e.text + at, bytes, count);
    e.text_end = e.text_end + count - old_count;
    return true;
}

void load_line(Editor& e) {
    if (e.line_loaded) return;
    std::uint32_t n = line_length(e, e.current_line);
    if (n > kLineMax) n = kLineMax;  // a line that could not be broken (see write_back)
    std::memcpy(e.line, e.text + e.current_line, n);
    std::memset(e.line + n, ' ', kLineMax - n);
    e.line_loaded = true;
}

void write_back(Editor& e) {
    if (!e.line_loaded) return;
    e.changed = true;
    e.line_loaded = false;
    const std::uint32_t old_length = line_length(e, e.current_line);
    if (old_length > kLineMax) {
        // Only the first 255 characters were in the buffer: they replace
        // those (trailing blanks dropped as for any line), the rest of the
        // line stays as it was.
        if (!replace_text(e, e.current_line, kLineMax, e.line, static_cast<std::uint32_t>(buffer_length(e))))
            draw_row(e, e.cursor_row, e.current_line);
        return;
    }
    if (!replace_text(e, e.current_line, old_length, e.line, static_cast<std::uint32_t>(buffer_length(e))))
        draw_row(e, e.cursor_row, e.current_line);  // the row shows the old text again
}

std::uint32_t break_long_lines(Editor& e, std::uint32_t from, std::uint32_t to) {
    std::uint32_t run = 0;
    for (std::uint32_t i = from; i < to; ++i) {
        if (e.text[i] == 0) {
            run = 0;
            continue;
        }
        if (++run > static_cast<std::uint32_t>(kLineMax)) {
            if ((e.text_end - e.text_start) + 2 > e.capacity) break;  // no room: left long
            std::memmove(e.text + i + 1, e.text + i, e.text_end + 1 - i);
            e.text[i] = 0;
            ++e.text_end;
            ++to;
            run = 0;
        }
    }
    return to;
}

}  // namespace zam::memoedit
