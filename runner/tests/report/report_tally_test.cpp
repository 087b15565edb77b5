// The run tally's update rules and the printed durations.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "report/formatter_factory.hpp"
#include "report/report.hpp"
#include "report_test_support.hpp"

namespace runner {
namespace {

using testing::case_label;
using testing::completed;
using testing::make_entry;
using Kind = TestOutcome::Kind;

// One row of the table: an outcome kind, then the four counters expected after a single record
// call, then the expected lengths of the four lists. The rows fill these by position, so a
// reordered field silently shifts the expectations.
struct RecordCase {
    const char* label;  // the case's name in test listings
    Kind kind;
    std::size_t passed, failed, ignored, measured;
    std::size_t successes, failures, time_failures, ignored_tests;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RecordCase.
void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.label;
}

// The instantiation's prefix makes these cases the suite "Outcomes/TallyRecord", so the plain TEST
// cases below can share the name without a fixture clash.
class TallyRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(TallyRecord, CountsAndListsEachOutcomeInItsOwnPlace) {
    const RecordCase& c = GetParam();
    // A named local, because the completed test points at its entry, which must outlive it.
    const TestEntry entry = make_entry("a");
    RunTally tally;
    tally.record(completed(entry, c.kind, "out"));
    EXPECT_EQ(tally.passed, c.passed);
    EXPECT_EQ(tally.failed, c.failed);
    EXPECT_EQ(tally.ignored, c.ignored);
    EXPECT_EQ(tally.measured, c.measured);
    EXPECT_EQ(tally.successes.size(), c.successes);
    EXPECT_EQ(tally.failures.size(), c.failures);
    EXPECT_EQ(tally.time_failures.size(), c.time_failures);
    EXPECT_EQ(tally.ignored_tests.size(), c.ignored_tests);
}

// Counters and lists do not run in parallel: a time limit failure raises `failed` but is listed in
// `time_failures`, not `failures`, and a bench raises `measured` and enters none of the four
// lists.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, TallyRecord,
    ::testing::Values(
        RecordCase{"ok", Kind::ok, 1, 0, 0, 0, 1, 0, 0, 0},
        RecordCase{"failed", Kind::failed, 0, 1, 0, 0, 0, 1, 0, 0},
        RecordCase{"failed_with_message", Kind::failed_with_message, 0, 1, 0, 0, 0, 1, 0, 0},
        RecordCase{"ignored", Kind::ignored, 0, 0, 1, 0, 0, 0, 0, 1},
        RecordCase{"bench", Kind::bench, 0, 0, 0, 1, 0, 0, 0, 0},
        RecordCase{"time_limit_failure", Kind::time_limit_failure, 0, 1, 0, 0, 0, 0, 1, 0}),
    case_label<RecordCase>);

TEST(TallyRecord, NoteGoesOnlyIntoTheTallysCopyWithoutLineFeed) {
    const TestEntry entry = make_entry("a");
    CompletedTest test = completed(entry, Kind::failed_with_message, "own output\n");
    test.outcome.message = "test did not panic as expected";
    RunTally tally;
    tally.record(test);
    // Fatal, so that an empty list ends the test before `failures[0]` is read.
    ASSERT_EQ(tally.failures.size(), 1u);
    EXPECT_EQ(tally.failures[0].captured, "own output\nnote: test did not panic as expected");
    EXPECT_EQ(test.captured, "own output\n");
}

// Here `failed` is 1 while `failures` stays empty, so a verdict drawn from that list alone would
// wrongly report success.
TEST(TallyRecord, RunWithOnlyATimeLimitFailureDoesNotSucceed) {
    const TestEntry entry = make_entry("slow");
    testing::RecordingSink sink;
    for (const Format format : {Format::pretty, Format::terse, Format::json, Format::junit}) {
        FormatterSettings settings;
        settings.format = format;
        auto formatter = make_formatter(sink, settings);
        testing::Scenario scenario;
        scenario.tests = {completed(entry, Kind::time_limit_failure)};
        EXPECT_FALSE(testing::drive(*formatter, scenario, false)) << static_cast<int>(format);
    }
}

TEST(TallyRecord, EmptyRunSucceeds) {
    testing::RecordingSink sink;
    for (const Format format : {Format::pretty, Format::terse, Format::json, Format::junit}) {
        FormatterSettings settings;
        settings.format = format;
        auto formatter = make_formatter(sink, settings);
        EXPECT_TRUE(testing::drive(*formatter, testing::Scenario{}, false));
    }
}

struct DurationCase {
    const char* label;
    std::int64_t nanoseconds;
    const char* test_form;
    const char* run_form;
};

void PrintTo(const DurationCase& c, std::ostream* out) {
    *out << c.label << " (" << c.nanoseconds << " ns)";
}

class DurationForms : public ::testing::TestWithParam<DurationCase> {};

// Both forms must be rounded from the nanoseconds themselves: 4'999'999 ns gives "0.005s" and
// "0.00s", whereas rounding the three-decimal form again would give "0.01s".
TEST_P(DurationForms, RoundToNearestWithThreeAndTwoDecimals) {
    const DurationCase& c = GetParam();
    EXPECT_EQ(format_test_duration(Duration(c.nanoseconds)), c.test_form);
    EXPECT_EQ(format_run_duration(Duration(c.nanoseconds)), c.run_form);
}

// 1'999'500'000 ns is 1.9995 s, a half that carries through every decimal into the whole seconds.
// 5'000'000 ns is exactly half a hundredth and goes up to "0.01s". Times beyond a minute stay in
// seconds.
INSTANTIATE_TEST_SUITE_P(
    Durations, DurationForms,
    ::testing::Values(DurationCase{"milliseconds", 51'400'000, "0.051s", "0.05s"},
                      DurationCase{"zero", 0, "0.000s", "0.00s"},
                      DurationCase{"trailing_zeros", 700'000'000, "0.700s", "0.70s"},
                      DurationCase{"rounds_up_to_whole_seconds", 1'999'500'000, "2.000s", "2.00s"},
                      DurationCase{"half_rounds_up", 5'000'000, "0.005s", "0.01s"},
                      DurationCase{"just_below_half", 4'999'999, "0.005s", "0.00s"},
                      DurationCase{"minutes", 123'456'789'012, "123.457s", "123.46s"}),
    case_label<DurationCase>);

}  // namespace
}  // namespace runner
