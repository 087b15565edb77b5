// One report interface over two formatters: the console's and a second one (the JUnit file of
// XML_OUTPUT_FILE), each called in turn with the same events.
#pragma once

#include <memory>

#include "report/report.hpp"

namespace runner {

class FanOutFormatter final : public Formatter {
  public:
    FanOutFormatter(std::unique_ptr<Formatter> first, std::unique_ptr<Formatter> second)
        : first_(std::move(first)), second_(std::move(second)) {}

    void listing_started() override;
    void test_listed(const TestEntry& entry, std::string_view kind_word) override;
    void listing_finished(std::size_t tests, std::size_t benchmarks, std::size_t ignored) override;
    void start_of_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    void test_started(const TestEntry& entry) override;
    void long_running(const TestEntry& entry) override;
    void test_finished(const CompletedTest& test, const RunTally& tally) override;
    // Both ends are written; the run succeeded when both say so.
    bool end_of_run(const RunTally& tally) override;
    void run_interrupted(const RunTally& tally, const std::vector<const TestEntry*>& interrupted,
                         std::string_view reason) override;

  private:
    std::unique_ptr<Formatter> first_;
    std::unique_ptr<Formatter> second_;
};

}  // namespace runner
