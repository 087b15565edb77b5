// The option table itself: names, hints, kinds and help texts in the order the help shows them.
#include "cli/option_table.hpp"

#include <array>

namespace runner {

namespace {

constexpr std::string_view kColorHelp =
    "Configure coloring of output:\n"
    "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
    "always = always colorize output;\n"
    "never  = never colorize output;";

constexpr std::string_view kFormatHelp =
    "Configure formatting of output:\n"
    "pretty = Print verbose output;\n"
    "terse  = Display one character per test;\n"
    "json   = Output a json document;\n"
    "junit  = Output a JUnit document";

constexpr std::string_view kUnstableHelp =
    "Enable nightly-only flags:\n"
    "unstable-options = Allow use of experimental features";

constexpr std::string_view kReportTimeHelp =
    "Show execution time of each test.\n"
    "\n"
    "Threshold values for colorized output can be configured via {time_variables} environment "
    "variables.\n"
    "\n"
    "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
    "is 0.5 seconds, and the critical time is 2 seconds.\n"
    "\n"
    "Not available for --format=terse";

constexpr std::string_view kEnsureTimeHelp =
    "Treat excess of the test execution time limit as error.\n"
    "\n"
    "Threshold values for this option can be configured via {time_variables} environment "
    "variables.\n"
    "\n"
    "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "\n"
    "`CRITICAL_TIME` here means the limit that should not be exceeded by test.";

using enum OptionId;
using enum ArgKind;

constexpr std::array<OptionSpec, kOptionCount> kTable{{
    {include_ignored, '\0', "include-ignored", "", flag, false, true,
     "Run ignored and not ignored tests"},
    {ignored, '\0', "ignored", "", flag, false, true, "Run only ignored tests"},
    {force_run_in_process, '\0', "force-run-in-process", "", flag, true, true,
     "Run tests in this process even where a failing test aborts the whole process instead of "
     "unwinding"},
    {exclude_should_panic, '\0', "exclude-should-panic", "", flag, true, true,
     "Leave out the tests that are marked as expected to fail"},
    {test, '\0', "test", "", flag, false, true, "Run tests and not benchmarks"},
    {bench, '\0', "bench", "", flag, false, true, "Run benchmarks instead of tests"},
    {list, '\0', "list", "", flag, false, true, "List all tests and benchmarks"},
    {fail_fast, '\0', "fail-fast", "", flag, true, true,
     "Don't start new tests after the first failure"},
    {help, 'h', "help", "", flag, false, true, "Display this message"},
    {logfile, '\0', "logfile", "PATH", value, false, true,
     "Write logs to the specified file (deprecated)"},
    {no_capture, '\0', "no-capture", "", flag, false, true,
     "don't capture stdout/stderr of each task, allow printing directly"},
    {test_threads, '\0', "test-threads", "n_threads", value, false, true,
     "Number of threads used for running tests in parallel"},
    {skip, '\0', "skip", "FILTER", repeatable, false, true,
     "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
    {quiet, 'q', "quiet", "", flag, false, true,
     "Display one character per test instead of one line. Alias to --format=terse"},
    {exact, '\0', "exact", "", flag, false, true, "Exactly match filters rather than by substring"},
    {color, '\0', "color", "auto|always|never", value, false, true, kColorHelp},
    // Only the values json and junit are unstable; the parser checks them.
    {format, '\0', "format", "pretty|terse|json|junit", value, false, true, kFormatHelp},
    {show_output, '\0', "show-output", "", flag, false, true,
     "Show captured stdout of successful tests"},
    {unstable, 'Z', "", "unstable-options", value, false, true, kUnstableHelp},
    {report_time, '\0', "report-time", "", flag, true, true, kReportTimeHelp},
    {ensure_time, '\0', "ensure-time", "", flag, true, true, kEnsureTimeHelp},
    {shuffle, '\0', "shuffle", "", flag, true, true, "Run tests in random order"},
    {shuffle_seed, '\0', "shuffle-seed", "SEED", value, true, true,
     "Run tests in random order; seed the random number generator with SEED"},
    {nocapture, '\0', "nocapture", "", flag, false, false, ""},
}};

}  // namespace

std::span<const OptionSpec> option_table() {
    return kTable;
}

const OptionSpec& option_spec(OptionId id) {
    return kTable[static_cast<std::size_t>(id)];
}

}  // namespace runner
