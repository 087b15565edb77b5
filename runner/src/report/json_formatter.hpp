// The JSON event stream: one single-line object per event, written as the run proceeds.
#pragma once

#include <string>

#include "report/report.hpp"
#include "term/output_sink.hpp"

namespace runner {

class JsonFormatter final : public Formatter {
  public:
    JsonFormatter(OutputSink& sink, const FormatterSettings& settings)
        : sink_(sink), show_output_(settings.show_output) {}

    void listing_started() override;
    void test_listed(const TestEntry& entry, std::string_view kind_word) override;
    void listing_finished(std::size_t tests, std::size_t benchmarks, std::size_t ignored) override;
    void start_of_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    void test_started(const TestEntry& entry) override;
    void long_running(const TestEntry& entry) override;
    void test_finished(const CompletedTest& test, const RunTally& tally) override;
    bool end_of_run(const RunTally& tally) override;

  private:
    // One write per line, so lines of a run never mix.
    void write_line(const std::string& line);

    OutputSink& sink_;
    bool show_output_;
};

}  // namespace runner
