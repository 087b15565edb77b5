// The JUnit XML report: the declaration at the start, the rest of the one-line document at the end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/report.hpp"
#include "term/output_sink.hpp"

namespace runner {

class JunitFormatter final : public Formatter {
  public:
    JunitFormatter(OutputSink& sink, const FormatterSettings& settings);

    // The listing is the plain one of the pretty report.
    void listing_started() override;
    void test_listed(const TestEntry& entry, std::string_view kind_word) override;
    void listing_finished(std::size_t tests, std::size_t benchmarks, std::size_t ignored) override;
    void start_of_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    void test_started(const TestEntry& entry) override;
    void long_running(const TestEntry& entry) override;
    void test_finished(const CompletedTest& test, const RunTally& tally) override;
    bool end_of_run(const RunTally& tally) override;
    // The document of the tests reported so far, and each interrupted test as an error.
    void run_interrupted(const RunTally& tally, const std::vector<const TestEntry*>& interrupted,
                         std::string_view reason) override;

  private:
    void write_document(const RunTally& tally, const std::vector<const TestEntry*>& interrupted,
                        std::string_view reason, std::size_t tests);
    void write(std::string_view piece) { sink_.write(piece); }

    OutputSink& sink_;
    bool show_output_;
    std::optional<std::string> suite_name_;  // the dashboard document's additions when set
    std::unique_ptr<Formatter> listing_;
    std::vector<CompletedTest> results_;  // in arrival order, until the end of the run
};

// The (classname, name) pair of a test case, from the entry's test kind.
struct JunitNames {
    std::string class_name;
    std::string name;
};
JunitNames junit_names(const TestEntry& entry);

}  // namespace runner
