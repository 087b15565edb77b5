// The output sink for the Windows console, which changes colours through the console's text
// attributes rather than through bytes in the output. The sink works on injected attribute
// functions and builds everywhere, so its colour arithmetic is tested on every system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "term/output_sink.hpp"

namespace runner {

// The text attributes of the console behind standard output: read (nothing when they cannot
// be read) and set. Injected so the colour logic does not depend on the console itself.
struct ConsoleAttributes {
    std::function<std::optional<std::uint16_t>()> read;
    std::function<void(std::uint16_t)> write;
};

class WindowsConsoleSink : public OutputSink {
  public:
    explicit WindowsConsoleSink(ConsoleAttributes console, std::FILE* out = stdout);

    void write(std::string_view bytes) override;
    void flush() override;
    bool supports_color() const override { return true; }
    void set_color(Color color) override;
    void reset() override;

  private:
    void apply();

    ConsoleAttributes console_;
    std::FILE* out_;
    Color default_foreground_ = 7;
    Color default_background_ = 0;
    Color foreground_ = 7;
    Color background_ = 0;
};

#ifdef _WIN32
// The sink over the console of this process's standard output.
std::unique_ptr<OutputSink> make_windows_console_sink(std::FILE* out = stdout);
#endif

}  // namespace runner
