#include "runtime/screen/keyboard.hpp"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include <string>
#include <vector>

#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/platform/headless_display.hpp"
#include "runtime/platform/keyboard_bios.hpp"
#include "runtime/platform/terminal_input.hpp"
#include "runtime/screen/key_class.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/screen/stuff_buffer.hpp"

namespace zam {
namespace {

class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        keyboard_stuffing_init();
        stuff_clear();
        settings.last_key = 0;
        set_idle_routine(nullptr);
    }
    void TearDown() override {
        stuff_clear();
        keyboard_clock = nullptr;
    }
    HeadlessScope scope;
};

TEST_F(Keys, BiosKeysAreNormalised) {
    headless_push_keys({'a', key::left, key::f1, 0x84});
    EXPECT_EQ(key_ready(), 'a');
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_key(), key::left);
    EXPECT_EQ(inkey(), key::f1);
    EXPECT_EQ(last_key_code(), key::f1);
    EXPECT_EQ(wait_key(), 0x84);
    EXPECT_EQ(inkey(), 0);
    EXPECT_EQ(last_key_code(), 0x84);
}

TEST_F(Keys, StuffedCodeComesBeforeTheKeyboard) {
    headless_push_keys({'k'});
    stuff_code(0x804D);
    stuff_text("ab");
    EXPECT_EQ(stuff_fill(), 5);
    EXPECT_EQ(read_key(), 0x804D);
    EXPECT_EQ(last_key_code(), 0x804D);
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_key(), 'b');
    EXPECT_EQ(read_key(), 'k');
}

TEST_F(Keys, StuffTextKeepsWhatFits) {
    std::string text(300, 'x');
    text[254] = 'y';
    stuff_text(text.c_str());
    EXPECT_EQ(stuff_fill(), 255);
    stuff_code(key::enter);  // no room for three bytes: dropped
    EXPECT_EQ(stuff_fill(), 255);
    for (int i = 0; i < 254; ++i) read_key();
    EXPECT_EQ(read_key(), 'y');
    EXPECT_EQ(stuff_fill(), 0);
}

TEST_F(Keys, FlushKeysEmptiesStuffAndTypeahead) {
    headless_push_keys({'1', '2'});
    stuff_text("zz");
    stuff_code(key::home);
    flush_keys();
    EXPECT_EQ(key_ready(), 0);
    EXPECT_EQ(stuff_fill(), 0);
    EXPECT_EQ(last_key_code(), '2');
}

std::vector<uint32_t> g_clock;
size_t g_clock_at = 0;
uint32_t scripted_clock() {
    uint32_t v = g_clock[g_clock_at < g_clock.size() ? g_clock_at : g_clock.size() - 1];
    ++g_clock_at;
    return v;
}

TEST_F(Keys, InkeyTimeoutAcrossMidnight) {
    // Started 23:59:58 with 5 seconds: readings before midnight never end it,
    // 00:00:02 does not, 00:00:03 does.
    g_clock = {86398, 86399, 86399, 0, 1, 2, 3, 4};
    g_clock_at = 0;
    keyboard_clock = scripted_clock;
    EXPECT_EQ(inkey_timeout(5), 0);
    EXPECT_EQ(g_clock_at, 7u);  // the start reading and six more, ending at 3
}

TEST_F(Keys, InkeyTimeoutReturnsAKeyOrZeroAtOnce) {
    EXPECT_EQ(inkey_timeout(0), 0);
    headless_push_keys({'j'});
    g_clock = {100};
    g_clock_at = 0;
    keyboard_clock = scripted_clock;
    EXPECT_EQ(inkey_timeout(5), 'j');
    EXPECT_EQ(last_key_code(), 'j');
}

int g_idle_calls = 0;
TEST_F(Keys, WaitKeyRunsTheIdleRoutineWhileWaiting) {
    g_idle_calls = 0;
    IdleRoutine old = set_idle_routine([] {
        if (++g_idle_calls == 3) headless_push_key('q');
    });
    EXPECT_EQ(old, nullptr);
    EXPECT_EQ(wait_key(), 'q');
    EXPECT_EQ(g_idle_calls, 3);
    set_idle_routine(nullptr);
}

TEST_F(Keys, WaitingWithNoKeyLeftEndsTheProgramAsQuit) {
    ProcessEndCapture end;
    EXPECT_TRUE(end.run([] { wait_key(); }));
    EXPECT_EQ(end.exit_code(), 0);
}

TEST_F(Keys, ShiftStatesFollowTheFlagByte) {
    headless_push_keys({key::ins});
    EXPECT_EQ(insert_state(), 1);
    read_key();
    headless_push_keys({key::ins});
    EXPECT_EQ(insert_state(), 0);
    headless_push_bytes("\x1b[1;5D");  // Ctrl-Left
    EXPECT_EQ(ctrl_state(), 1);
    EXPECT_EQ(alt_state(), 0);
    headless_push_bytes("\x1b[Z");  // Shift-Tab
    EXPECT_EQ(shift_state(), 1);
    bios_keyboard_flags = 0x70;
    EXPECT_EQ(caps_state(), 1);
    EXPECT_EQ(num_state(), 1);
    EXPECT_EQ(scroll_state(), 1);
}

TEST(KeyClass, ClassesAndCodes) {
    struct Case { uint16_t key; uint8_t cls; uint8_t code; };
    const Case cases[] = {
        {0x8048, 1, 0x48}, {0x803B, 4, 0x3B}, {0x1B, 2, 0x1B},   {0x41, 0, 0x41},
        {0x08, 0, 0x08},   {0x09, 0, 0x09},   {0x0D, 0, 0x0D},   {0x17, 2, 0x17},
        {0xE1, 0, 0xE1},   {0x8003, 2, 0x03}, {0x8010, 3, 0x10}, {0x8032, 3, 0x32},
        {0x8033, 4, 0x33}, {0x8044, 4, 0x44}, {0x8045, 1, 0x45}, {0x8053, 1, 0x53},
        {0x8054, 2, 0x54}, {0x8067, 2, 0x67}, {0x8068, 3, 0x68}, {0x8071, 3, 0x71},
        {0x8072, 2, 0x72}, {0x8077, 2, 0x77}, {0x8078, 3, 0x78}, {0x8083, 3, 0x83},
        {0x8084, 2, 0x84}, {0x800F, 3, 0x0F},
    };
    for (const auto& c : cases) {
        KeyClass k = key_class(c.key);
        EXPECT_EQ(k.key_class, c.cls) << std::hex << c.key;
        EXPECT_EQ(k.code, c.code) << std::hex << c.key;
    }
}

TEST(KeyCodes, NamesAndAltLetters) {
    EXPECT_EQ(alt_letter_key('d'), key::alt_d);
    EXPECT_EQ(alt_letter_key('Z'), key::alt_z);
    EXPECT_EQ(alt_letter_key('1'), 0);
    EXPECT_STREQ(key_name(key::ctrl_left), "Ctrl-Left");
    EXPECT_STREQ(key_name(key::f10), "F10");
    EXPECT_STREQ(key_name(key::alt_x), "Alt-X");
    EXPECT_STREQ(key_name(0x13), "Ctrl-S");
    EXPECT_STREQ(key_name('a'), "");
}

}  // namespace
}  // namespace zam

namespace zam {
namespace {

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// A menu polling inkey() until a key comes (as MENU TO does) sleeps in the
// kernel between polls instead of spinning.
TEST(KeyPolling, PollingLoopUsesAlmostNoCpu) {
    HeadlessScope scope;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FdKeyboard device(fds[0]);
    keyboard_use(&device);
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    long polls = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(400)) {
        EXPECT_EQ(inkey(), 0);
        ++polls;
    }
    const double cpu = cpu_seconds() - cpu_start;
    EXPECT_LT(cpu, 0.04) << polls << " polls";
    ssize_t w = write(fds[1], "q", 1);
    ASSERT_EQ(w, 1);
    EXPECT_EQ(wait_key(), 'q');
    keyboard_use(nullptr);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace zam
