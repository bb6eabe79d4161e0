#include "runtime/platform/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zam {
namespace {

// Decodes `bytes` as if the line then stayed quiet.
std::vector<uint16_t> decode(const std::string& bytes, KeyDecoder* with = nullptr) {
    KeyDecoder local;
    KeyDecoder& d = with ? *with : local;
    d.feed(bytes);
    std::vector<uint16_t> out;
    while (auto k = d.next(1000)) out.push_back(k->bios_word);
    return out;
}

struct Case {
    const char* what;
    std::string bytes;
    std::vector<uint16_t> words;
};

TEST(KeyDecoder, EveryKeyOfTheTerminalBecomesItsBiosWord) {
    const Case cases[] = {
        {"letters and digits", "aZ1", {0x1E61, 0x2C5A, 0x0231}},
        {"Enter is CR", "\r", {0x1C0D}},
        {"Backspace as 7Fh and as 08h", "\x7f\x08", {0x0E08, 0x0E08}},
        {"Tab", "\t", {0x0F09}},
        {"Shift-Tab", "\x1b[Z", {0x0F00}},
        {"Ctrl letters are keys", "\x13\x11\x03\x1a\x17", {0x1F13, 0x1011, 0x2E03, 0x2C1A, 0x1117}},
        {"Ctrl-2 (NUL)", std::string("\0", 1), {0x0300}},
        {"arrows, normal mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
        {"arrows, application mode", "\x1bOA\x1bOD", {0x4800, 0x4B00}},
        {"Home End variants", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1bOF\x1b[7~\x1b[8~",
         {0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00}},
        {"PgUp PgDn Ins Del", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {0x4900, 0x5100, 0x5200, 0x5300}},
        {"F1-F4 SS3 and VT", "\x1bOP\x1bOS\x1b[11~\x1b[14~", {0x3B00, 0x3E00, 0x3B00, 0x3E00}},
        {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
        {"Linux console F1 F5", "\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},
        {"Ctrl-Left/Right/Home/End xterm", "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F",
         {0x7300, 0x7400, 0x7700, 0x7500}},
        {"Ctrl-PgUp/PgDn", "\x1b[5;5~\x1b[6;5~", {0x8400, 0x7600}},
        {"Ctrl-Left rxvt", "\x1bOd\x1bOc", {0x7300, 0x7400}},
        {"Shift/Ctrl/Alt F1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P", {0x5400, 0x5E00, 0x6800}},
        {"Alt letters (Meta sends Esc)", "\x1b" "d\x1b" "X", {0x2000, 0x2D00}},
        {"Alt digits", "\x1b" "1\x1b" "0", {0x7800, 0x8100}},
        {"umlauts from UTF-8", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\x84\xc3\x96\xc3\x9c\xc3\xa9",
         {0x84, 0x94, 0x81, 0xE1, 0x8E, 0x99, 0x9A, 0x82}},
        {"euro sign refused", "\xe2\x82\xac" "a", {0x1E61}},
        {"high byte is never Alt", "\xe4", {}},
        {"unknown CSI swallowed whole", "\x1b[?99zq", {0x1071}},
        {"Esc Esc is two Esc keys", "\x1b\x1b", {0x011B, 0x011B}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.words) << c.what;
}

TEST(KeyDecoder, EscWaitsForTheDelayBeforeItIsAKey) {
    KeyDecoder d;
    d.feed("\x1b");
    EXPECT_FALSE(d.next(0).has_value());
    EXPECT_TRUE(d.needs_time());
    EXPECT_FALSE(d.next(d.esc_delay_ms - 1).has_value());
    auto k = d.next(d.esc_delay_ms);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->bios_word, 0x011B);
}

TEST(KeyDecoder, SequenceCompletedWithinTheDelayIsOneKey) {
    KeyDecoder d;
    d.feed("\x1b[");
    EXPECT_FALSE(d.next(5).has_value());
    d.feed("1;5");
    EXPECT_FALSE(d.next(0).has_value());
    d.feed("D");
    auto k = d.next(0);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->bios_word, 0x7300);
    EXPECT_EQ(k->modifiers, 0x04);
}

TEST(KeyDecoder, PartialUtf8WaitsThenCompletes) {
    KeyDecoder d;
    d.feed("\xc3");
    EXPECT_FALSE(d.next(0).has_value());
    d.feed("\xa4");
    auto k = d.next(0);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->bios_word, 0x84);
}

TEST(KeyDecoder, TerminfoSequencesWinOverTheBuiltIns) {
    KeyDecoder d;
    d.add_sequence("\x1b[1;5D", 0x9B00, 0x08);  // a terminal that sends this for Alt-Left
    d.add_sequence("\x1bOw", 0x7300, 0x04);
    EXPECT_EQ(decode("\x1b[1;5D\x1bOw", &d), (std::vector<uint16_t>{0x9B00, 0x7300}));
}

TEST(KeyDecoder, TypeaheadKeepsItsOrder) {
    EXPECT_EQ(decode("ab\x1b[Ac\r"), (std::vector<uint16_t>{0x1E61, 0x3062, 0x4800, 0x2E63, 0x1C0D}));
}

}  // namespace
}  // namespace zam
