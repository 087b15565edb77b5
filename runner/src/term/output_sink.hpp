// Where reports go: standard output, optionally able to change the text colour.
#pragma once

#include <string_view>

namespace runner {

// 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white; 8-15 bright forms.
using Color = unsigned;
inline constexpr Color kRed = 1;
inline constexpr Color kGreen = 2;
inline constexpr Color kYellow = 3;
inline constexpr Color kCyan = 6;

// Every operation throws std::system_error on an I/O failure.
class OutputSink {
  public:
    virtual ~OutputSink() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void flush() = 0;
    virtual bool supports_color() const = 0;
    virtual void set_color(Color color) = 0;
    virtual void reset() = 0;
};

}  // namespace runner
