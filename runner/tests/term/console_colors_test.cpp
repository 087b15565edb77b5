// The console attribute arithmetic: colour numbers to the console's bits and back.
#include "term/console_colors.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace runner {
namespace {

// Every colour as the foreground over the default black, and as the background under white.
TEST(ConsoleColors, EachColourHasItsConsoleBits) {
    struct Case {
        Color color;
        std::uint16_t as_foreground;
        std::uint16_t as_background;
    };
    const Case cases[] = {
        {0, 0x00, 0x07},  {1, 0x04, 0x47},  {2, 0x02, 0x27},  {3, 0x06, 0x67},
        {4, 0x01, 0x17},  {5, 0x05, 0x57},  {6, 0x03, 0x37},  {7, 0x07, 0x77},
        {8, 0x08, 0x87},  {9, 0x0C, 0xC7},  {10, 0x0A, 0xA7}, {11, 0x0E, 0xE7},
        {12, 0x09, 0x97}, {13, 0x0D, 0xD7}, {14, 0x0B, 0xB7}, {15, 0x0F, 0xF7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console_attributes({c.color, 0}), c.as_foreground) << c.color;
        EXPECT_EQ(console_attributes({7, c.color}), c.as_background) << c.color;
    }
}

// Reading the colours of any attribute word and writing them again gives back its colour bits:
// the two mappings are each other's inverse.
TEST(ConsoleColors, ReadingAndWritingAgreeOnEveryAttributeWord) {
    for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
        const auto attributes = static_cast<std::uint16_t>(word);
        const ConsoleColors colors = console_colors(attributes);
        ASSERT_LT(colors.foreground, 16U) << word;
        ASSERT_LT(colors.background, 16U) << word;
        ASSERT_EQ(console_attributes(colors), attributes & 0xFFU) << word;
    }
}

TEST(ConsoleColors, Defaults) {
    struct Case {
        const char* what;
        std::optional<std::uint16_t> attributes;
        ConsoleColors expected;
    };
    const Case cases[] = {
        {"unreadable: white on black", std::nullopt, {7, 0}},
        {"grey on black", 0x07, {7, 0}},
        {"bright yellow on blue", 0x1E, {11, 4}},
        {"black on bright white", 0xF0, {0, 15}},
        {"reverse video and grid lines are not colours", 0xC43A, {10, 6}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(default_console_colors(c.attributes), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace runner
