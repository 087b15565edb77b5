// The console formats over a pipe or a file: each report event passed on, then one flush, so that
// nothing waits unwritten between events while the pieces of one event share a write.
#pragma once

#include <memory>

#include "report/report.hpp"
#include "term/output_sink.hpp"

namespace runner {

class FlushPerEvent final : public Formatter {
  public:
    FlushPerEvent(std::unique_ptr<Formatter> formatter, OutputSink& sink)
        : formatter_(std::move(formatter)), sink_(sink) {}

    void listing_started() override;
    void test_listed(const TestEntry& entry, std::string_view kind_word) override;
    void listing_finished(std::size_t tests, std::size_t benchmarks, std::size_t ignored) override;
    void start_of_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    void test_started(const TestEntry& entry) override;
    void long_running(const TestEntry& entry) override;
    void test_finished(const CompletedTest& test, const RunTally& tally) override;
    bool end_of_run(const RunTally& tally) override;
    void run_interrupted(const RunTally& tally, const std::vector<const TestEntry*>& interrupted,
                         std::string_view reason) override;

  private:
    std::unique_ptr<Formatter> formatter_;
    OutputSink& sink_;
};

}  // namespace runner
