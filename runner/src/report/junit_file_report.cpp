// The file report owns its sink, so that the document is committed right after its last piece.
#include "report/junit_file_report.hpp"

#include <string>

#include "report/junit_formatter.hpp"
#include "term/replacing_file_sink.hpp"

namespace runner {
namespace {

// Forwards the events of a run to a JUnit formatter that writes into a file, and drops the listing
// events. A run ends through end_of_run or run_interrupted; both let the formatter write the rest
// of the document and then commit the sink. An exception thrown while writing therefore skips the
// commit.
class JunitFileReport final : public Formatter {
  public:
    JunitFileReport(const std::filesystem::path& path, const FormatterSettings& settings)
        : sink_(path, variable_subject(kXmlOutputFileVariable, path)), junit_(sink_, settings) {}

    // Listings go to the console only.
    void listing_started() override {}
    void test_listed(const TestEntry&, std::string_view) override {}
    void listing_finished(std::size_t, std::size_t, std::size_t) override {}

    void start_of_run(std::size_t count, std::optional<std::uint64_t> seed) override {
        junit_.start_of_run(count, seed);
    }
    void test_started(const TestEntry& entry) override { junit_.test_started(entry); }
    void long_running(const TestEntry& entry) override { junit_.long_running(entry); }
    void test_finished(const CompletedTest& test, const RunTally& tally) override {
        junit_.test_finished(test, tally);
    }
    bool end_of_run(const RunTally& tally) override {
        // With unfinished tests in the tally this call goes on to the inner formatter's own
        // run_interrupted, not to the override below, so the sink is still committed once.
        const bool success = junit_.end_of_run(tally);
        sink_.commit();
        return success;
    }
    void run_interrupted(const RunTally& tally, const std::vector<const TestEntry*>& interrupted,
                         std::string_view reason) override {
        junit_.run_interrupted(tally, interrupted, reason);
        sink_.commit();
    }

  private:
    // Must stay declared before `junit_`: members are built in this order, and the formatter keeps
    // a reference to the sink.
    ReplacingFileSink sink_;
    JunitFormatter junit_;
};

}  // namespace

std::optional<std::filesystem::path> xml_output_file(const EnvLookup& env) {
    std::optional<std::string> value = env(kXmlOutputFileVariable);
    // Set but empty counts as not set.
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(std::move(*value));
}

std::unique_ptr<Formatter> make_junit_file_report(const std::filesystem::path& path,
                                                  const FormatterSettings& settings,
                                                  std::string suite_name) {
    // A copy, so the caller's settings keep their format and colour. The suite name is what
    // switches JunitFormatter to the dashboard document.
    FormatterSettings junit = settings;
    junit.junit_suite_name = std::move(suite_name);
    junit.format = Format::junit;
    junit.use_color = false;
    return std::make_unique<JunitFileReport>(path, junit);
}

}  // namespace runner
