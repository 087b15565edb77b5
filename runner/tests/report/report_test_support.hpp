// Test helpers for the report formats: a sink that records what reaches it, synthetic entries, a
// driver that feeds a formatter like the run driver does, and approved-file comparison.
//
// Approved files live in runner/tests/approved/ and are compared byte for byte. To rewrite them
// after a deliberate change of a report, run the tests with RUNNER_UPDATE_APPROVED=1 in the
// environment, then review the difference before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/formatter_factory.hpp"
#include "report/report.hpp"
#include "runner/test_entry.hpp"
#include "term/output_sink.hpp"

namespace runner::testing {

// Records writes verbatim and colour changes as markers such as "[[green]]" and "[[reset]]".
// Can be told to fail with an I/O error at its Nth operation (write, flush, set or reset).
class RecordingSink final : public OutputSink {
  public:
    enum class Op { write, flush, set_color, reset };

    explicit RecordingSink(bool color = false) : color_(color) {}

    void write(std::string_view bytes) override;
    void flush() override;
    bool supports_color() const override { return color_; }
    void set_color(Color color) override;
    void reset() override;

    // 1-based; 0 never fails.
    void fail_at(std::size_t operation) { fail_at_ = operation; }

    // Writes and colour markers in order.
    const std::string& text() const { return text_; }
    // Only the bytes written, without markers.
    const std::string& bytes() const { return bytes_; }
    const std::vector<Op>& ops() const { return ops_; }
    std::size_t operations() const { return ops_.size(); }

  private:
    void step(Op op);

    bool color_;
    std::size_t fail_at_ = 0;
    std::size_t count_ = 0;
    std::string text_;
    std::string bytes_;
    std::vector<Op> ops_;
};

// A test entry of kind integration with the given name, its positions following the usual rule.
TestEntry make_entry(std::string_view name, TestKind kind = TestKind::integration);

CompletedTest completed(const TestEntry& entry, TestOutcome::Kind kind, std::string captured = {},
                        std::optional<Duration> duration = std::nullopt);

// Feeds `tests` to the formatter as the driver does: start_of_run, then for each test
// test_started, test_finished and the tally update, then the run duration and end_of_run.
// With `parallel` every test is started before the first one finishes.
struct Scenario {
    std::vector<CompletedTest> tests;
    std::size_t filtered_out = 0;
    std::optional<std::uint64_t> seed;
    std::optional<Duration> run_duration = Duration(51'400'000);
    bool parallel = false;
};
bool drive(Formatter& formatter, const Scenario& scenario, bool show_output);

// Compares `actual` with the approved file `name`, or rewrites the file when asked to.
void expect_approved(const std::string& name, const std::string& actual);

// Names each case of a table after its row's label.
template <class Case>
std::string case_label(const ::testing::TestParamInfo<Case>& info) {
    return info.param.label;
}

// The captured output of the failing test in the report scenarios.
inline const std::string kFailureReport =
    "\nthread 'beta_fails' (4242) panicked at tests\\golden_live.cpp:80:5:\n"
    "assertion `left == right` failed\n  left: 1\n right: 0\n";

// The base of the report tests: entries that outlive the completed tests pointing at them, and
// runs of a formatter over a recording sink that supports colour.
class ReportTest : public ::testing::Test {
  protected:
    const TestEntry& entry(std::string_view name, TestKind kind = TestKind::integration) {
        return entries_.emplace_back(make_entry(name, kind));
    }

    // Drives `scenario` through the formatter `settings` make (workers as the scenario runs
    // them); `success_` keeps what end_of_run said.
    RecordingSink run_formatter(FormatterSettings settings, const Scenario& scenario,
                                bool show_output) {
        RecordingSink sink(true);
        settings.several_workers = scenario.parallel;
        settings.show_output = show_output;
        auto formatter = make_formatter(sink, settings);
        success_ = drive(*formatter, scenario, show_output);
        return sink;
    }

    // A machine-readable format: colours on must change nothing, so the bytes are the whole text.
    std::string run_plain_format(Format format, const Scenario& scenario, bool show_output) {
        FormatterSettings settings;
        settings.format = format;
        settings.use_color = true;
        const RecordingSink sink = run_formatter(settings, scenario, show_output);
        EXPECT_EQ(sink.text(), sink.bytes()) << "this format never sets colours";
        return sink.bytes();
    }

    std::deque<TestEntry> entries_;  // a deque, so that pointers to entries stay valid
    bool success_ = false;
};

}  // namespace runner::testing
