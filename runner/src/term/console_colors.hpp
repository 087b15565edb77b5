// The arithmetic of the Windows console's text attributes: colour numbers to attribute bits and
// back. Pure and the same on every system, so that it is tested everywhere.
#pragma once

#include <cstdint>
#include <optional>

#include "term/output_sink.hpp"

namespace runner {

// The colours of console text, each 0-15.
struct ConsoleColors {
    Color foreground = 7;
    Color background = 0;

    bool operator==(const ConsoleColors&) const = default;
};

// The console's bits for a colour 0-15: blue 1, green 2, red 4, intensity 8.
std::uint16_t console_bits(Color color);
// The colour of four console bits (only the low four count).
Color color_of_console_bits(std::uint16_t bits);

// The colours of an attribute word: the low four bits give the foreground, the next four the
// background; the rest (grid lines, reverse video) are not colours.
ConsoleColors console_colors(std::uint16_t attributes);
// The default colours: those of the console's attributes when they could be read, else white on
// black.
ConsoleColors default_console_colors(std::optional<std::uint16_t> attributes);
// The attribute word that shows `colors`: the foreground bits plus the background bits four
// places to the left.
std::uint16_t console_attributes(ConsoleColors colors);

}  // namespace runner
