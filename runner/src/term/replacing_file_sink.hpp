// A report file that readers only ever see whole: written to a temporary file beside it and
// renamed over it when complete. A name that leads to a device or a pipe is written in place.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/output_path.hpp"
#include "platform/file.hpp"
#include "platform/temp_registry.hpp"
#include "term/output_sink.hpp"

namespace runner {

class ReplacingFileSink final : public OutputSink {
  public:
    // Creates the temporary file in the target's directory (and that directory when missing),
    // or opens a special file in place; `subject` names the setting in errors. Throws
    // OutputPathError.
    ReplacingFileSink(const std::filesystem::path& name, std::string subject);
    // Removes the temporary file unless it was committed.
    ~ReplacingFileSink() override;
    ReplacingFileSink(const ReplacingFileSink&) = delete;
    ReplacingFileSink& operator=(const ReplacingFileSink&) = delete;

    void write(std::string_view bytes) override;
    void flush() override;
    bool supports_color() const override { return false; }
    void set_color(Color) override {}
    void reset() override {}

    // Closes the file and renames the temporary file over the target; throws OutputPathError.
    void commit();

    // Empty when the target is written in place.
    const std::filesystem::path& temporary_path() const { return temporary_; }

  private:
    OutputPath output_;
    std::filesystem::path temporary_;
    platform::FilePtr file_;
    // On the process's list while it exists: an end that skips this destructor removes it.
    platform::TempListing listing_;
};

}  // namespace runner
