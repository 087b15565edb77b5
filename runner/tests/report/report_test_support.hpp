// Test helpers for the report formats: a sink that records what reaches it, synthetic entries, a
// driver that feeds a formatter like the run driver does, and approved-file comparison.
//
// Approved files live in runner/tests/approved/ and are compared byte for byte. To rewrite them
// after a deliberate change of a report, run the tests with RUNNER_UPDATE_APPROVED=1 in the
// environment, then review the difference before committing it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace runner::testing
