// The run tally's update rule for one finished test, the printed forms of the durations, and
// what a formatter does by default when a stop ends the run.
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "report/report.hpp"

namespace runner {
namespace {

// Seconds with `decimals` places, rounded to nearest (halves away from zero). Integer arithmetic
// keeps the rounding exact, which a binary floating-point detour would not.
std::string format_seconds(Duration d, int decimals) {
    std::int64_t unit = 1'000'000'000;
    for (int i = 0; i < decimals; ++i) {
        unit /= 10;
    }
    const std::int64_t ns = d.count();
    const bool negative = ns < 0;
    const auto magnitude =
        negative ? -static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
    const auto u = static_cast<std::uint64_t>(unit);
    const std::uint64_t scaled = (magnitude + u / 2) / u;
    std::uint64_t per_second = 1;
    for (int i = 0; i < decimals; ++i) {
        per_second *= 10;
    }
    return fmt::format("{}{}.{:0{}}s", negative ? "-" : "", scaled / per_second,
                       scaled % per_second, decimals);
}

}  // namespace

void Formatter::run_interrupted(const RunTally&, const std::vector<const TestEntry*>&,
                                std::string_view) {}

void RunTally::record(const CompletedTest& test) {
    switch (test.outcome.kind) {
        case TestOutcome::Kind::ok:
            ++passed;
            successes.push_back({test.entry, test.captured, test.captured_styles});
            break;
        case TestOutcome::Kind::failed:
            ++failed;
            failures.push_back({test.entry, test.captured, test.captured_styles});
            break;
        case TestOutcome::Kind::failed_with_message:
            ++failed;
            // Only the tally's copy carries the note, so the failure section shows it after the
            // output while the per-test reports saw the test's own bytes.
            failures.push_back({test.entry, test.captured + "note: " + test.outcome.message,
                                test.captured_styles});
            break;
        case TestOutcome::Kind::ignored:
            ++ignored;
            ignored_tests.push_back(test.entry);
            break;
        case TestOutcome::Kind::bench:
            ++measured;
            break;
        case TestOutcome::Kind::time_limit_failure:
            ++failed;
            time_failures.push_back({test.entry, test.captured});
            break;
    }
}

std::string format_test_duration(Duration d) {
    return format_seconds(d, 3);
}

std::string format_run_duration(Duration d) {
    return format_seconds(d, 2);
}

}  // namespace runner
