// Recording sink, synthetic entries, a small run driver and approved-file comparison.
#include "report_test_support.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

namespace runner::testing {
namespace {

// Colours without a name here fall back to their number, so a marker still tells them apart.
std::string color_name(Color color) {
    switch (color) {
        case kRed:
            return "red";
        case kGreen:
            return "green";
        case kYellow:
            return "yellow";
        case kCyan:
            return "cyan";
        default:
            return std::to_string(color);
    }
}

}  // namespace

// Counts the attempt first and may throw before anything is recorded. With fail_at_ at 3, two
// operations are in ops_, the third throws, and a fourth would succeed because the test is for
// equality.
void RecordingSink::step(Op op) {
    ++count_;
    if (fail_at_ != 0 && count_ == fail_at_) {
        throw std::system_error(std::make_error_code(std::errc::io_error), "recording sink");
    }
    ops_.push_back(op);
}

// step comes first so that a failing write leaves both texts unchanged.
void RecordingSink::write(std::string_view bytes) {
    step(Op::write);
    text_.append(bytes);
    bytes_.append(bytes);
}

void RecordingSink::flush() {
    step(Op::flush);
}

// Markers go into text_ alone; text_ and bytes_ therefore stay equal until a colour is set or
// reset.
void RecordingSink::set_color(Color color) {
    step(Op::set_color);
    text_ += "[[" + color_name(color) + "]]";
}

void RecordingSink::reset() {
    step(Op::reset);
    text_ += "[[reset]]";
}

TestEntry make_entry(std::string_view name, TestKind kind) {
    TestEntry entry;
    entry.name = name;
    entry.source_path = "tests\\golden_live.cpp";
    entry.start_line = 75;
    entry.start_col = 4;
    entry.end_line = 75;
    // The end column follows from the name's length: "a" gives 5.
    entry.end_col = static_cast<std::uint32_t>(4 + name.size());
    entry.kind = kind;
    entry.body = [] { return 0; };
    return entry;
}

// Stores the address of entry, so the entry must outlive the result; a temporary would leave it
// dangling.
CompletedTest completed(const TestEntry& entry, TestOutcome::Kind kind, std::string captured,
                        std::optional<Duration> duration) {
    CompletedTest test;
    test.entry = &entry;
    test.outcome.kind = kind;
    test.captured = std::move(captured);
    test.duration = duration;
    return test;
}

bool drive(Formatter& formatter, const Scenario& scenario, bool show_output) {
    RunTally tally;
    tally.total = scenario.tests.size();
    tally.filtered_out = scenario.filtered_out;
    tally.show_output = show_output;
    formatter.start_of_run(scenario.tests.size(), scenario.seed);
    if (scenario.parallel) {
        for (const CompletedTest& test : scenario.tests) {
            formatter.test_started(*test.entry);
        }
    }
    for (const CompletedTest& test : scenario.tests) {
        if (!scenario.parallel) {
            formatter.test_started(*test.entry);
        }
        // The formatter sees the tally before this test is added: when the second of two passing
        // tests finishes, passed is still 1.
        formatter.test_finished(test, tally);
        tally.record(test);
    }
    // Must be set before end_of_run, which gets the duration only through the tally.
    tally.run_duration = scenario.run_duration;
    return formatter.end_of_run(tally);
}

// Returns void because the ASSERT macros need it; a failed one leaves this function but not the
// calling test.
void expect_approved(const std::string& name, const std::string& actual) {
    const std::string path = std::string(RUNNER_APPROVED_DIR) + "/" + name;
    const char* update = std::getenv("RUNNER_UPDATE_APPROVED");
    // The null check must come first, since a string_view cannot be built from a null pointer.
    // Values other than "1" leave the files alone.
    if (update != nullptr && std::string_view(update) == "1") {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        ASSERT_TRUE(out.good()) << "cannot write " << path;
        return;
    }
    // Binary mode keeps line endings untranslated, which a byte for byte comparison needs on
    // Windows.
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing approved file " << path
                           << "; run with RUNNER_UPDATE_APPROVED=1 to create it";
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str()) << "differs from " << path;
}

}  // namespace runner::testing
