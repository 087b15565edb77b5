// The meeting point of the driver and the report formats: outcomes, completed tests, the run
// tally and the formatter operations, always called from the driver's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/options.hpp"
#include "runner/test_entry.hpp"
#include "runner/text_style.hpp"
#include "term/output_sink.hpp"

namespace runner {

using Duration = std::chrono::nanoseconds;

// Per-iteration times of a benchmark, in nanoseconds.
struct BenchSamples {
    double median = 0;
    double min = 0;
    double max = 0;
    double sum = 0;
    std::uint64_t mb_per_second = 0;  // 0 when not measured
};

struct TestOutcome {
    enum class Kind { ok, failed, failed_with_message, ignored, bench, time_limit_failure };
    Kind kind = Kind::ok;
    std::string message;   // failed_with_message; for ignored, the reason a test skipped itself
    BenchSamples samples;  // bench only

    // Why an ignored test was not run: the entry's ignore message, or what the test gave
    // runner::skip (then held in `message`).
    std::optional<std::string_view> ignore_reason(const TestEntry& entry) const {
        if (entry.ignore_message) {
            return entry.ignore_message;
        }
        if (kind == Kind::ignored && !message.empty()) {
            return std::string_view(message);
        }
        return std::nullopt;
    }

    bool is_failure() const {
        return kind == Kind::failed || kind == Kind::failed_with_message ||
               kind == Kind::time_limit_failure;
    }
};

// What a worker hands back for one test.
struct CompletedTest {
    const TestEntry* entry = nullptr;
    TestOutcome outcome;
    std::optional<Duration> duration;        // only while time limits are on
    std::string captured;                    // raw bytes; empty under no-capture
    std::vector<StyleSpan> captured_styles;  // styled parts of `captured`, for a console
    Duration elapsed{};                      // the body's time, always measured
    std::string failure_message;             // the body's failure, when it failed
    std::string failure_report;              // its report and details, as in `captured`
    std::string failure_file;                // where it was raised (forward slashes)
    std::uint32_t failure_line = 0;
};

struct TallyEntry {
    const TestEntry* entry;
    std::string captured;
    std::vector<StyleSpan> styles = {};  // styled parts of `captured`
};

struct RunTally {
    std::size_t total = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;
    std::size_t filtered_out = 0;
    std::vector<TallyEntry> failures;
    std::vector<TallyEntry> successes;
    std::vector<TallyEntry> time_failures;
    std::vector<const TestEntry*> ignored_tests;
    std::optional<Duration> run_duration;
    bool show_output = false;
    // When a test (or a thread of no test) ended the process: the tests that had started and had
    // no result then, with what they had written, and what ended it ("the process ended by
    // std::abort"). Neither passed nor failed; the documents show them as cut short.
    std::vector<TallyEntry> unfinished;
    std::string unfinished_reason;

    // Applied after the formatter has shown the result.
    void record(const CompletedTest& test);
};

// "0.051s" for a test, "0.05s" for a run.
std::string format_test_duration(Duration d);
std::string format_run_duration(Duration d);

// One per run; every operation throws std::system_error on an I/O failure.
class Formatter {
  public:
    virtual ~Formatter() = default;
    virtual void listing_started() = 0;
    virtual void test_listed(const TestEntry& entry, std::string_view kind_word) = 0;
    virtual void listing_finished(std::size_t tests, std::size_t benchmarks,
                                  std::size_t ignored) = 0;
    virtual void start_of_run(std::size_t count, std::optional<std::uint64_t> seed) = 0;
    virtual void test_started(const TestEntry& entry) = 0;
    virtual void long_running(const TestEntry& entry) = 0;
    virtual void test_finished(const CompletedTest& test, const RunTally& tally) = 0;
    // Returns whether the run succeeded: no failed test.
    virtual bool end_of_run(const RunTally& tally) = 0;
    // Instead of end_of_run when a stop request ended the run: `interrupted` were still running,
    // in start order; `reason` says what stopped them ("interrupted by SIGTERM"). Only documents
    // that a reader needs whole (JUnit) write anything.
    virtual void run_interrupted(const RunTally& tally,
                                 const std::vector<const TestEntry*>& interrupted,
                                 std::string_view reason);
};

struct FormatterSettings {
    Format format = Format::pretty;
    bool use_color = false;
    bool several_workers = false;
    std::size_t name_width = 0;  // longest benchmark name in the registry
    bool show_output = false;
    std::optional<TimeLimits> time_limits;
    // A terminal shows a partial line (a test's name waiting for its result) only when flushed,
    // so the console formats flush every piece there. A pipe or a file is flushed once per
    // report event instead: between events nothing waits unwritten, as before, at a third of the
    // writes.
    bool flush_each_piece = true;
    // For the XML_OUTPUT_FILE document, which dashboards read: real test times, failure
    // messages, the suite named after the program and each test's file and line. The console's
    // junit format keeps its fixed shape.
    std::optional<std::string> junit_suite_name;
};

}  // namespace runner
