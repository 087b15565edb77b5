// The run log of --logfile: one line per listed or finished test.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/output_path.hpp"
#include "platform/file.hpp"
#include "report/report.hpp"
#include "runner/test_entry.hpp"

namespace runner {

// Each method writes its line at once and throws OutputPathError when it cannot.
class RunLog {
  public:
    // Creates or replaces the file (or opens a device or a pipe in place); `subject` names the
    // setting in errors. Throws OutputPathError.
    RunLog(const std::filesystem::path& path, std::string subject);
    // "{kind word} {name}", as the listing names the entry.
    void test_listed(const TestEntry& entry, std::string_view kind_word);
    // "{outcome} {name}", then " <{duration}>" while time limits are on.
    void test_finished(const CompletedTest& test);

  private:
    void write_line(std::string_view line);

    OutputPath output_;
    platform::FilePtr file_;
};

}  // namespace runner
