// Runs the golden_live program as a child inside a private scratch directory and reads the
// failure messages back out of its pretty report.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/temp_dir.hpp"

namespace golden {

// A fresh directory with `tmp` (the child's TMPDIR), `cwd` (its working directory) and `dump`
// (where the recording tool writes); removed with everything in it when it goes.
class ScratchDir {
  public:
    ScratchDir();

    std::filesystem::path tmp() const { return root_ / "tmp"; }
    std::filesystem::path cwd() const { return root_ / "cwd"; }
    std::filesystem::path dump() const { return root_ / "dump"; }

  private:
    platform::TempDir dir_;
    std::filesystem::path root_;
};

using EnvVars = std::vector<std::pair<std::string, std::string>>;

// The variables that point a child's temporary directory (where its sandbox homes go) at `dir`.
EnvVars temp_dir_env(const std::filesystem::path& dir);

struct GoldenRun {
    std::optional<int> status;  // absent when golden_live itself died by a signal
    int signal = 0;             // the signal that ended it, when there is no status (POSIX)
    std::string report;         // its standard output
    std::string errors;         // its standard error
};

// Runs golden_live with `args` (colour off is added), QUORL_BINARY set to `quorl_binary` and the
// extra variables, from scratch.cwd() with its temporary directory at scratch.tmp().
GoldenRun run_golden_live(const ScratchDir& scratch, std::string_view quorl_binary,
                          const EnvVars& extra_env, const std::vector<std::string>& args);

// As run_golden_live, but runs `program` with `args` as they are: another copy of golden_live, or
// a shell that starts one. GOLDEN names the golden_live of this build in its environment.
GoldenRun run_in_scratch(const std::filesystem::path& program, const ScratchDir& scratch,
                         std::string_view quorl_binary, const EnvVars& extra_env,
                         const std::vector<std::string>& args);

// The failure message that `test` produced: the text of its "---- {test} stdout ----" block after
// the "panicked at" line, without the backtrace note. Nothing when the block is missing or is not
// shaped like a failure report.
std::optional<std::string> failure_message(std::string_view report, std::string_view test);

// How many tests golden_live lists when run as above: the built-in ones and those of the scenario
// files in its default directory, if any. Listed once, on first use.
std::size_t listed_test_count();

// The arguments that select golden_live's built-in tests alone ("--exact" and their names, from
// tests/golden_live_scenarios.txt), for checks that count or list what those tests do.
std::vector<std::string> built_in_tests_only();

// The names in `dir`, sorted; used to show what a run left behind.
std::vector<std::string> entries_of(const std::filesystem::path& dir);

// How many test cases of the JUnit document in `file` are errors of an interrupted test, or
// nothing when the file is missing or holds no document with errors="{that number}".
std::optional<std::size_t> interrupted_cases(const std::filesystem::path& file);

}  // namespace golden
