#include "runtime/screen/colour.hpp"

#include <gtest/gtest.h>

#include "runtime/core/settings.hpp"
#include "runtime/platform/video_bios.hpp"

namespace zam {
namespace {

TEST(ParseColor, NamesAreSummedKeys) {
    struct Case { const char* text; int value; };
    const Case cases[] = {
        {"BG+/R", 0x4B},   {"GR+/BR", 0x5E}, {"BG/B", 0x13},   {"W/N", 0x07},
        {"N/W", 0x70},     {"bg+/r", 0x4B},  {"GB+/R", 0x4B},  {"+BG/R", 0x4B},
        {"W/B+", 0x17},    {"  \tW+/ \tB", 0x1F}, {"W /B", 0x07}, {"W/B/R", -1},
        {"", -1},          {"Q", -1},        {"W/", -1},       {"/W", -1},
        {"W*", 0x87},      {"W+*", 0x8F},    {"*+W", 0x8F},    {"N+*", 0x88},
        {"U", 0x01},       {"U+", 0x09},     {"I", 0x70},      {"X", 0x00},
        {"W/I", 0x07},     {"W/B*", 0x17},   {"BX/R", 0x00},   {"W/RX", 0x00},
        {"BG+*/W", 0xFB},  {"W/BG+*", 0x37}, {"RB+*", 0x8D},   {"GR+* /W", 0x8E},
        {"W/N tail ignored", 0x07},          {"WHITE", -1},    {"W+*Qx", 0x00},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_color(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(parse_color(nullptr), -1);
}

class SetColor : public ::testing::Test {
protected:
    void SetUp() override {
        settings.standard_color = 0x07;
        settings.enhanced_color = 0x70;
        settings.current_color = 0x07;
        bios_set_border(0x05);
    }
};

TEST_F(SetColor, OneStringLeavesTheOthers) {
    set_color("BG+/R");
    EXPECT_EQ(settings.standard_color, 0x4B);
    EXPECT_EQ(settings.current_color, 0x4B);
    EXPECT_EQ(settings.enhanced_color, 0x70);
    EXPECT_EQ(bios_border(), 0x05);
}

TEST_F(SetColor, AllAbsentRestoresTheDefaultsAndBorder0) {
    set_color("GR+/BR", "BG+/B", "B");
    EXPECT_EQ(settings.standard_color, 0x5E);
    EXPECT_EQ(settings.enhanced_color, 0x1B);
    EXPECT_EQ(bios_border(), 0x01);
    set_color(nullptr, nullptr, nullptr);
    EXPECT_EQ(settings.standard_color, 0x07);
    EXPECT_EQ(settings.enhanced_color, 0x70);
    EXPECT_EQ(settings.current_color, 0x07);
    EXPECT_EQ(bios_border(), 0);
}

TEST_F(SetColor, OneBadStringCountsAsAbsent) {
    settings.standard_color = 0x1E;
    set_color("", nullptr, nullptr);
    EXPECT_EQ(settings.standard_color, 0x07);
    EXPECT_EQ(settings.enhanced_color, 0x70);
    set_color("W/B/R", "N/W", "zzz");
    EXPECT_EQ(settings.standard_color, 0x07);
    EXPECT_EQ(settings.enhanced_color, 0x70);
    EXPECT_EQ(bios_border(), 0);
}

TEST_F(SetColor, SwapExchangesStandardAndEnhanced) {
    set_color("BG+/R", "GR+/BR");
    swap_colors();
    EXPECT_EQ(settings.standard_color, 0x5E);
    EXPECT_EQ(settings.enhanced_color, 0x4B);
}

}  // namespace
}  // namespace zam
