// Colour numbers and console attribute bits.
#include "term/console_colors.hpp"

#include <array>

namespace runner {
namespace {

// The console orders its colour bits blue, green, red; the colour numbers order them red,
// green, blue. Index: colour number 0-7; value: console bits.
constexpr std::array<std::uint16_t, 8> kConsoleBits{0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint16_t kIntensity = 8;
constexpr Color kBright = 8;

}  // namespace

std::uint16_t console_bits(Color color) {
    const std::uint16_t bits = kConsoleBits[color % 8];
    return color % 16 >= kBright ? static_cast<std::uint16_t>(bits | kIntensity) : bits;
}

Color color_of_console_bits(std::uint16_t bits) {
    Color color = 0;
    for (Color c = 0; c < kConsoleBits.size(); ++c) {
        if (kConsoleBits[c] == (bits & 7U)) {
            color = c;
        }
    }
    return (bits & kIntensity) != 0 ? color + kBright : color;
}

ConsoleColors console_colors(std::uint16_t attributes) {
    return {color_of_console_bits(attributes),
            color_of_console_bits(static_cast<std::uint16_t>(attributes >> 4U))};
}

ConsoleColors default_console_colors(std::optional<std::uint16_t> attributes) {
    return attributes ? console_colors(*attributes) : ConsoleColors{};
}

std::uint16_t console_attributes(ConsoleColors colors) {
    return static_cast<std::uint16_t>(console_bits(colors.foreground) |
                                      console_bits(colors.background) << 4U);
}

}  // namespace runner
