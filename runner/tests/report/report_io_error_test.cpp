// An I/O error of the sink at any point ends the report operation at once and reaches the caller.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <system_error>

#include "report/formatter_factory.hpp"
#include "report/report.hpp"
#include "report_test_support.hpp"

namespace runner {
namespace {

using testing::completed;
using testing::make_entry;
using testing::RecordingSink;
using testing::Scenario;
using Kind = TestOutcome::Kind;

// One scenario shared by all the failure points. The entries are all in place before the results
// are built from them, and the deque keeps them where they are, so the results may go on referring
// to them.
struct Fixture {
    std::deque<TestEntry> entries;
    Scenario scenario;

    Fixture() {
        entries.push_back(make_entry("alpha_passes"));
        entries.push_back(make_entry("beta_fails"));
        entries.push_back(make_entry("gamma_ignored"));
        entries.push_back(make_entry("delta_slow"));
        CompletedTest with_message = completed(entries[1], Kind::failed_with_message, "out\n");
        with_message.outcome.message = "boom";
        // A pass with output, a failure with a message, an ignored test and an exceeded time limit
        // lead the formatters through different writes, each of which becomes a point of failure.
        scenario.tests = {completed(entries[0], Kind::ok, "said\n", std::chrono::seconds(2)),
                          with_message, completed(entries[2], Kind::ignored),
                          completed(entries[3], Kind::time_limit_failure, "slow\n")};
    }

    // Runs the report and then the listing on the same formatter, so one numbering of sink
    // operations covers both.
    void run_and_list(Formatter& formatter) const {
        testing::drive(formatter, scenario, true);
        formatter.listing_started();
        for (const TestEntry& e : entries) {
            formatter.test_listed(e, "test");
        }
        formatter.listing_finished(entries.size(), 0, 0);
    }
};

class SinkFailure : public ::testing::TestWithParam<Format> {};

// A first run without errors counts the sink's operations; the scenario is then repeated once for
// each of them, with that one failing.
TEST_P(SinkFailure, EveryOperationPropagatesTheFirstError) {
    const Fixture fixture;
    FormatterSettings settings;
    settings.format = GetParam();
    settings.use_color = true;
    settings.show_output = true;
    settings.time_limits = TimeLimits{};

    RecordingSink clean(true);
    fixture.run_and_list(*make_formatter(clean, settings));
    const std::size_t operations = clean.operations();
    // With a count of zero the loop below would not run and the test would pass without checking
    // anything.
    ASSERT_GT(operations, 0u);

    for (std::size_t failing = 1; failing <= operations; ++failing) {
        // A new sink and formatter each time, so no state is left from the previous failure.
        RecordingSink sink(true);
        sink.fail_at(failing);
        auto formatter = make_formatter(sink, settings);
        EXPECT_THROW(fixture.run_and_list(*formatter), std::system_error) << failing;
        // The failing operation is not counted. If the third fails, the count must stay at 2; an
        // operation that succeeded after the error would raise it.
        EXPECT_EQ(sink.operations(), failing - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SinkFailure,
                         ::testing::Values(Format::pretty, Format::terse, Format::json,
                                           Format::junit),
                         [](const ::testing::TestParamInfo<Format>& format) -> std::string {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ from one another.
                             switch (format.param) {
                                 case Format::pretty:
                                     return "pretty";
                                 case Format::terse:
                                     return "terse";
                                 case Format::json:
                                     return "json";
                                 case Format::junit:
                                     return "junit";
                             }
                             return "unknown_format";
                         });

}  // namespace
}  // namespace runner
