// The compact console report: a character per passing test, progress marks at the line's end.
#pragma once

#include "report/console_pieces.hpp"
#include "report/report.hpp"

namespace runner {

class TerseFormatter final : public Formatter {
  public:
    TerseFormatter(OutputSink& sink, const FormatterSettings& settings);

    void listing_started() override;
    void test_listed(const TestEntry& entry, std::string_view kind_word) override;
    void listing_finished(std::size_t tests, std::size_t benchmarks, std::size_t ignored) override;
    void start_of_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    void test_started(const TestEntry& entry) override;
    void long_running(const TestEntry& entry) override;
    void test_finished(const CompletedTest& test, const RunTally& tally) override;
    bool end_of_run(const RunTally& tally) override;

  private:
    void write_mark(std::string_view mark, Color color);
    void write_progress();

    ConsoleWriter out_;
    bool several_workers_;
    std::size_t name_width_;
    std::size_t reported_ = 0;  // results shown so far
    std::size_t column_ = 0;    // progress characters on the current line
    std::size_t total_ = 0;     // the count given at the start of the run
};

}  // namespace runner
