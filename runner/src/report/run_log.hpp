// The run log of --logfile: one line per listed or finished test.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace runner {

class RunLog {
  public:
    // Creates or truncates the file; throws std::system_error when it cannot.
    explicit RunLog(const std::filesystem::path& path);
    // Writes `line` and a line feed; throws std::system_error on failure.
    void write_line(std::string_view line);

  private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace runner
