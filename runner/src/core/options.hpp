// The run options: filled once from the command line and the environment, read-only afterwards.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.hpp"
#include "runner/test_entry.hpp"

namespace runner {

enum class IgnoredMode { normal, include, only };
enum class ColorChoice { auto_, always, never };
enum class Format { pretty, terse, json, junit };

// Warn and critical durations of one test kind.
struct TimeThreshold {
    std::chrono::milliseconds warn;
    std::chrono::milliseconds critical;
};

struct TimeLimits {
    TimeThreshold unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeThreshold integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThreshold doc_example{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    bool fail_on_excess = false;  // --ensure-time

    // Unspecified tests always use 60 s / 120 s.
    TimeThreshold for_kind(TestKind kind) const;
};

// One machine's part of a suite spread over several: the tests whose position in the selection,
// modulo `total`, equals `index`.
struct Shard {
    std::uint64_t total = 1;  // at least 1
    std::uint64_t index = 0;  // less than `total`
};

struct RunOptions {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    IgnoredMode ignored_mode = IgnoredMode::normal;
    bool run_tests = true;
    bool run_benchmarks = false;
    bool exclude_expected_failures = false;
    bool force_in_process = false;
    bool fail_fast = false;
    std::optional<std::filesystem::path> log_path;
    bool no_capture = false;
    ColorChoice color = ColorChoice::auto_;
    Format format = Format::pretty;
    bool show_output = false;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    std::optional<std::size_t> threads;
    std::optional<TimeLimits> time_limits;
    std::optional<Shard> shard;  // runs only; set from the launcher's environment
    // Runs only: the test engine's filter words (TESTBRIDGE_TEST_ONLY). A test must match one
    // of them as well as the command line's filters; they follow `exact` as those do.
    std::vector<std::string> engine_filters;
    // Runs only: the bound on each test's captured output in the reports (0: none), and the
    // variable that set it, for the line that says what was left out.
    std::size_t output_limit = 0;
    std::string output_limit_variable;
};

using platform::EnvLookup;

// The variable's value as text: one that is not valid UTF-8 counts as not set.
std::optional<std::string> read_text(const EnvLookup& env, std::string_view name);

// The names of the runner's environment variables, all sharing the program's prefix.
struct EnvNames {
    explicit EnvNames(std::string_view prefix);
    std::string unstable;  // permission for -Z unstable-options
    std::string nocapture;
    std::string shuffle;
    std::string shuffle_seed;
    std::string test_threads;
    std::string time_unit;
    std::string time_integration;
    std::string time_doc;
    std::string min_stack;
    std::string backtrace;
    std::string fail_if_no_tests;  // 1: a run that selects no test fails
    std::string output_limit;      // bytes of a test's output the reports show
};

}  // namespace runner
