// The default console report: one line per test, failure sections and a summary.
#pragma once

#include "report/console_pieces.hpp"
#include "report/report.hpp"

namespace runner {

// Reports a run as text for people, sending all of it through one ConsoleWriter. The members after
// the writer are settings fixed at construction, and the private helpers supply the middle of a
// result line for test_finished.
class PrettyFormatter final : public Formatter {
  public:
    PrettyFormatter(OutputSink& sink, const FormatterSettings& settings);

    void listing_started() override;
    void test_listed(const TestEntry& entry, std::string_view kind_word) override;
    void listing_finished(std::size_t tests, std::size_t benchmarks, std::size_t ignored) override;
    void start_of_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    void test_started(const TestEntry& entry) override;
    void long_running(const TestEntry& entry) override;
    void test_finished(const CompletedTest& test, const RunTally& tally) override;
    bool end_of_run(const RunTally& tally) override;

  private:
    // Neither helper ends the line; test_finished adds the line break after both.
    void write_outcome(const CompletedTest& test);
    // Writes nothing when time limits are off or the test has no duration.
    void write_time_suffix(const CompletedTest& test);

    ConsoleWriter out_;
    bool use_color_;
    bool several_workers_;
    std::size_t name_width_;
    std::optional<TimeLimits> time_limits_;
};

}  // namespace runner
