// The option table itself: names, hints, kinds and help texts in the order the help shows them.
#include "cli/option_table.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace runner {

namespace {

// Each "\n" starts a new row in the printed help, and longer lines wrap further. The three values
// must match the ones derive() compares against.
constexpr std::string_view kColorHelp =
    "Configure coloring of output:\n"
    "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
    "always = always colorize output;\n"
    "never  = never colorize output;";

// The values listed here, in the row's hint and in the comparisons of derive() belong together: a
// new format has to be added to all three.
constexpr std::string_view kFormatHelp =
    "Configure formatting of output:\n"
    "pretty = Print verbose output;\n"
    "terse  = Display one character per test;\n"
    "json   = Output a json document;\n"
    "junit  = Output a JUnit document";

// derive() accepts no other value for this option, so a second entry here would also need a change
// there.
constexpr std::string_view kUnstableHelp =
    "Enable nightly-only flags:\n"
    "unstable-options = Allow use of experimental features";

// The braces are no format field: the help code searches for kTimeVariablesPlaceholder and puts in
// the three variable names, so the spelling here must agree with that constant. Neighbouring
// literals without "\n" form one line, and the blank lines separate the source only, since the
// help drops them.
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

// The variables are the same three that report-time uses, and derive() reads them once for both
// options. The critical time must not be below the warn time, or reading them throws.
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

// The order of rows matters beyond the help: the first repeated option and the first refused
// unstable option are found by walking this table. Designated initializers must follow the member
// order of OptionRow, and members left out take its defaults. `nocapture` is hidden from the help
// but is still accepted, and derive() treats it like `no-capture`. A new option needs an id, a row
// here and its handling in derive().
constexpr OptionRow kTable[] = {
    {.id = include_ignored,
     .long_name = "include-ignored",
     .help = "Run ignored and not ignored tests"},
    {.id = ignored, .long_name = "ignored", .help = "Run only ignored tests"},
    {.id = force_run_in_process,
     .long_name = "force-run-in-process",
     .unstable = true,
     .help = "Run tests in this process even where a failing test aborts the whole process "
             "instead of unwinding"},
    {.id = exclude_should_panic,
     .long_name = "exclude-should-panic",
     .unstable = true,
     .help = "Leave out the tests that are marked as expected to fail"},
    {.id = test, .long_name = "test", .help = "Run tests and not benchmarks"},
    {.id = bench, .long_name = "bench", .help = "Run benchmarks instead of tests"},
    {.id = list, .long_name = "list", .help = "List all tests and benchmarks"},
    {.id = fail_fast,
     .long_name = "fail-fast",
     .unstable = true,
     .help = "Don't start new tests after the first failure"},
    {.id = help, .letter = 'h', .long_name = "help", .help = "Display this message"},
    {.id = logfile,
     .long_name = "logfile",
     .hint = "PATH",
     .kind = value,
     .help = "Write logs to the specified file (deprecated)"},
    {.id = no_capture,
     .long_name = "no-capture",
     .help = "don't capture stdout/stderr of each task, allow printing directly"},
    {.id = test_threads,
     .long_name = "test-threads",
     .hint = "n_threads",
     .kind = value,
     .help = "Number of threads used for running tests in parallel"},
    {.id = skip,
     .long_name = "skip",
     .hint = "FILTER",
     .kind = repeatable,
     .help = "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
    {.id = quiet,
     .letter = 'q',
     .long_name = "quiet",
     .help = "Display one character per test instead of one line. Alias to --format=terse"},
    {.id = exact, .long_name = "exact", .help = "Exactly match filters rather than by substring"},
    {.id = color,
     .long_name = "color",
     .hint = "auto|always|never",
     .kind = value,
     .help = kColorHelp},
    // Only the values json and junit are unstable; the parser checks them.
    {.id = format,
     .long_name = "format",
     .hint = "pretty|terse|json|junit",
     .kind = value,
     .help = kFormatHelp},
    {.id = show_output,
     .long_name = "show-output",
     .help = "Show captured stdout of successful tests"},
    {.id = unstable,
     .letter = 'Z',
     .hint = "unstable-options",
     .kind = value,
     .help = kUnstableHelp},
    {.id = report_time, .long_name = "report-time", .unstable = true, .help = kReportTimeHelp},
    {.id = ensure_time, .long_name = "ensure-time", .unstable = true, .help = kEnsureTimeHelp},
    {.id = shuffle, .long_name = "shuffle", .unstable = true, .help = "Run tests in random order"},
    {.id = shuffle_seed,
     .long_name = "shuffle-seed",
     .hint = "SEED",
     .kind = value,
     .unstable = true,
     .help = "Run tests in random order; seed the random number generator with SEED"},
    {.id = nocapture, .long_name = "nocapture", .shown = false},
};

// The parser keeps what it found by option id, and the help lists the table: an option without
// its row could be neither given nor shown.
constexpr bool one_row_per_option() {
    // The braces zero the counters; without them the counting could not be evaluated at compile
    // time.
    std::array<std::size_t, kOptionCount> rows{};
    for (const OptionRow& row : kTable) {
        // During constant evaluation an index outside the array is a compile error, so this also
        // proves that each id fits the per-option array of the parser.
        ++rows[static_cast<std::size_t>(row.id)];
    }
    // Exactly one, not at least one: with two rows for an id, both names would store their values
    // under the same option, and the duplicate check would visit it twice.
    return std::ranges::all_of(rows, [](std::size_t n) { return n == 1; });
}
// Evaluated by the compiler, so an id without a row or with two rows stops the build and costs
// nothing at run time.
static_assert(one_row_per_option());

}  // namespace

// The span refers to a constant array with static storage, so row pointers returned by the
// parser's lookups and the views inside the rows stay valid for the whole run.
std::span<const OptionRow> option_table() {
    return kTable;
}

}  // namespace runner
