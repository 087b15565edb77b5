// The output sink for the Windows console, which changes colours through the console's text
// attributes rather than through bytes in the output. The sink works on injected attribute
// functions and builds everywhere, so its colour logic is tested on every system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "term/console_colors.hpp"
#include "term/output_sink.hpp"

namespace runner {

// The text attributes of the console behind standard output: read (nothing when they cannot
// be read) and set. Injected so the colour logic does not depend on the console itself.
struct ConsoleAttributes {
    std::function<std::optional<std::uint16_t>()> read;
    std::function<void(std::uint16_t)> write;
};

// Reads the default colours once, when made. Colours 0-15 can be set; a colour beyond them
// changes nothing, as on a terminal without it.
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
    ConsoleColors defaults_;
    ConsoleColors current_;
};

#ifdef _WIN32
// The sink over the console of this process's standard output.
std::unique_ptr<OutputSink> make_windows_console_sink(std::FILE* out = stdout);
#endif

}  // namespace runner
