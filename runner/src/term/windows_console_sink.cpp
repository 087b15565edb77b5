// Colour changes on the Windows console.
#include "term/windows_console_sink.hpp"

#include <array>
#include <cstdio>

#include "platform/console.hpp"
#include "term/plain_sink.hpp"

namespace runner {
namespace {

// The console orders its colour bits blue, green, red; the colour numbers order them red,
// green, blue. Index: colour number 0-7; value: console bits.
constexpr std::array<std::uint16_t, 8> kConsoleBits{0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint16_t kIntensity = 8;

std::uint16_t to_console_bits(Color color) {
    auto bits = kConsoleBits[color % 8];
    return color % 16 >= 8 ? static_cast<std::uint16_t>(bits | kIntensity) : bits;
}

Color from_console_bits(std::uint16_t bits) {
    Color color = 0;
    for (Color c = 0; c < 8; ++c) {
        if (kConsoleBits[c] == (bits & 7U)) {
            color = c;
        }
    }
    return (bits & kIntensity) != 0 ? color + 8 : color;
}

}  // namespace

WindowsConsoleSink::WindowsConsoleSink(ConsoleAttributes console, std::FILE* out)
    : console_(std::move(console)), out_(out) {
    if (auto attributes = console_.read()) {
        default_foreground_ = from_console_bits(static_cast<std::uint16_t>(*attributes & 0xFU));
        default_background_ =
            from_console_bits(static_cast<std::uint16_t>((*attributes >> 4U) & 0xFU));
    }
    foreground_ = default_foreground_;
    background_ = default_background_;
}

void WindowsConsoleSink::write(std::string_view bytes) {
    write_stream(out_, bytes);
}

void WindowsConsoleSink::flush() {
    flush_stream(out_);
}

void WindowsConsoleSink::set_color(Color color) {
    foreground_ = color;
    apply();
}

void WindowsConsoleSink::reset() {
    foreground_ = default_foreground_;
    background_ = default_background_;
    apply();
}

void WindowsConsoleSink::apply() {
    // Text already buffered must come out in the colour it was written in; a failed flush
    // surfaces at the next write instead.
    std::fflush(out_);
    auto attributes = static_cast<std::uint16_t>(to_console_bits(foreground_) |
                                                 to_console_bits(background_) << 4U);
    console_.write(attributes);
}

#ifdef _WIN32
std::unique_ptr<OutputSink> make_windows_console_sink(std::FILE* out) {
    return std::make_unique<WindowsConsoleSink>(
        ConsoleAttributes{
            [] { return platform::stdout_console_attributes(); },
            [](std::uint16_t attributes) { platform::set_stdout_console_attributes(attributes); }},
        out);
}

#endif

}  // namespace runner
