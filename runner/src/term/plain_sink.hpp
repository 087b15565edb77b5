// The output sink without colour, and the stream writes that every sink shares.
#pragma once

#include <cstdio>
#include <string_view>

#include "output_sink.hpp"

namespace runner {

// Writes all of `bytes` to `out`; throws std::system_error with errno on failure.
void write_stream(std::FILE* out, std::string_view bytes);
void flush_stream(std::FILE* out);

// Standard output (or the given stream) as it is: colour changes write nothing.
class PlainSink : public OutputSink {
  public:
    explicit PlainSink(std::FILE* out = stdout) : out_(out) {}

    void write(std::string_view bytes) override { write_stream(out_, bytes); }
    void flush() override { flush_stream(out_); }
    bool supports_color() const override { return false; }
    void set_color(Color) override {}
    void reset() override {}

  private:
    std::FILE* out_;
};

}  // namespace runner
