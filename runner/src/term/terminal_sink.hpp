// The output sink for a terminal described in the terminfo database: colours are changed by
// writing the description's own sequences.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "term/output_sink.hpp"
#include "term/terminfo.hpp"
#include "term/terminfo_params.hpp"

namespace runner {

// Removes the "$<...>" delays from an expanded capability: they tell the output
// routine to wait, they are not text for the terminal. A "$<" that does not start a delay stays.
std::string strip_padding(std::string_view sequence);

class TerminalSink : public OutputSink {
  public:
    explicit TerminalSink(TerminfoDescription description, std::FILE* out = stdout);

    void write(std::string_view bytes) override;
    void flush() override;
    bool supports_color() const override { return num_colors_ > 0; }
    // Throws TermParamError when the description's setaf cannot be expanded.
    void set_color(Color color) override;
    void reset() override;

    std::uint32_t num_colors() const { return num_colors_; }

  private:
    void write_capability(const std::string& cap, std::span<const TermValue> params);

    TerminfoDescription description_;
    std::FILE* out_;
    std::uint32_t num_colors_ = 0;
    TermStaticVariables statics_;
};

}  // namespace runner
