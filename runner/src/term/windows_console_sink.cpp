// Colour changes on the Windows console.
#include "term/windows_console_sink.hpp"

#include <cstdio>

#include "platform/console.hpp"
#include "term/plain_sink.hpp"

namespace runner {
namespace {

constexpr Color kConsoleColors = 16;

}  // namespace

WindowsConsoleSink::WindowsConsoleSink(ConsoleAttributes console, std::FILE* out)
    : console_(std::move(console)),
      out_(out),
      defaults_(default_console_colors(console_.read())),
      current_(defaults_) {}

void WindowsConsoleSink::write(std::string_view bytes) {
    write_stream(out_, bytes);
}

void WindowsConsoleSink::flush() {
    flush_stream(out_);
}

void WindowsConsoleSink::set_color(Color color) {
    if (color >= kConsoleColors) {
        return;
    }
    current_.foreground = color;
    apply();
}

void WindowsConsoleSink::reset() {
    current_ = defaults_;
    apply();
}

void WindowsConsoleSink::apply() {
    // Text already buffered must come out in the colour it was written in; a failed flush
    // surfaces at the next write instead.
    std::fflush(out_);
    console_.write(console_attributes(current_));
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
