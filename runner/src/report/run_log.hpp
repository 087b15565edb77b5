// The run log of --logfile: one line per listed or finished test.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "report/report.hpp"
#include "runner/test_entry.hpp"

namespace runner {

// Each method writes its line at once and throws std::system_error when it cannot.
class RunLog {
  public:
    // Creates or truncates the file; throws std::system_error when it cannot.
    explicit RunLog(const std::filesystem::path& path);
    // "{kind word} {name}", as the listing names the entry.
    void test_listed(const TestEntry& entry, std::string_view kind_word);
    // "{outcome} {name}", then " <{duration}>" while time limits are on.
    void test_finished(const CompletedTest& test);

  private:
    void write_line(std::string_view line);

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace runner
