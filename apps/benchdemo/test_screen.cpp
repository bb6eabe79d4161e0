#include "apps/benchdemo/test_screen.hpp"

#include "apps/benchdemo/benchdemo.hpp"
#include "runtime/input/say.hpp"
#include "runtime/screen/frame.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/screen_clear.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/values/clock_time.hpp"
#include "runtime/values/cp437.hpp"
#include "runtime/values/number_text.hpp"
#include "runtime/values/real_arithmetic.hpp"
#include "runtime/values/string_functions.hpp"

namespace zam::benchdemo {

namespace {
constexpr auto kStartPrompt = cp437("ESC = Abbruch - andere Taste = Start...");
constexpr auto kRunning = cp437("Test läuft...                          ");
constexpr auto kBack = cp437("Zurück zum Menü mit beliebiger Taste...");
static_assert(kRunning.size() == kStartPrompt.size(), "the notice covers the start prompt");
constexpr std::int16_t kEsc = 27;
}  // namespace

std::int16_t demo_key = 0;

void say(std::uint16_t row, std::uint16_t col, const char* text) {
    set_cursor_position(row, col);
    say_at(text);
}

void test_screen_frame(std::uint16_t col, const char* title) {
    clear_screen();
    frame_region(0, 0, 24, 79, 0, 1);
    say(2, col, title);
    char line[kCharBufferSize];
    replicate(line, "═"_cp437, len(title));
    say(3, col, line);
}

void wait_demo_key() {
    do {
        demo_key = static_cast<std::int16_t>(read_key());
    } while (demo_key == 0);
}

bool start_prompt() {
    say(22, 17, kStartPrompt);
    wait_demo_key();
    return demo_key != kEsc;
}

void running_notice(std::uint16_t row) { say(row, 17, kRunning); }

void end_prompt(std::uint16_t row) {
    say(row, 17, kBack);
    wait_demo_key();
}

void read_time(char* out, std::uint16_t row, std::uint16_t col) {
    time_text(out);
    say(row, col, out);
}

void show_duration(std::uint16_t row, std::uint16_t col, const char* start, const char* end) {
    double seconds = elapsed_seconds(start, end);
    set_cursor_position(row, col);
    say_number(seconds, "99999999");
}

double time_to_seconds(const char* time) {
    static const double hour = 3600.0, minute = 60.0;
    char part[kCharBufferSize];
    double h, m, s, result;
    substr(part, time, 1, 2);
    val_real(h, part);
    substr(part, time, 4, 2);
    val_real(m, part);
    substr(part, time, 7, 2);
    val_real(s, part);
    real_mul(h, h, hour);
    real_mul(m, m, minute);
    real_add(result, h, m);
    real_add(result, result, s);
    return result;
}

double elapsed_seconds(const char* start, const char* end) {
    double from = time_to_seconds(start), to = time_to_seconds(end), result;
    real_sub(result, to, from);
    return result;
}

}  // namespace zam::benchdemo
