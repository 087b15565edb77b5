// A report file that readers only ever see whole: written to a temporary file beside it and
// renamed over it when complete.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/temp_registry.hpp"
#include "term/output_sink.hpp"

namespace runner {

class ReplacingFileSink final : public OutputSink {
  public:
    // Creates the temporary file in the target's directory; throws std::system_error.
    explicit ReplacingFileSink(std::filesystem::path target);
    // Removes the temporary file unless it was committed.
    ~ReplacingFileSink() override;
    ReplacingFileSink(const ReplacingFileSink&) = delete;
    ReplacingFileSink& operator=(const ReplacingFileSink&) = delete;

    void write(std::string_view bytes) override;
    void flush() override;
    bool supports_color() const override { return false; }
    void set_color(Color) override {}
    void reset() override {}

    // Closes the temporary file and renames it over the target; throws std::system_error.
    void commit();

    const std::filesystem::path& temporary_path() const { return temporary_; }

  private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::unique_ptr<std::FILE, Closer> file_;
    // On the process's list while it exists: an end that skips this destructor removes it.
    platform::TempListing listing_;
};

}  // namespace runner
