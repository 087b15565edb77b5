// Command-line parsing: every error message, the order of checks and the environment variables.
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/fatal_error.hpp"
#include "core/number.hpp"

namespace runner {
namespace {

using Env = std::map<std::string, std::string>;

// Shared by the parse helper and the thread count tests, so the environments below must spell
// their variables with this same prefix for a lookup to find them.
const EnvNames kNames("GOLDEN_");
// Permission to use unstable options comes from this variable being set. It is only half of what
// they need: the command line must also carry -Z unstable-options. A value that is not UTF-8 does
// not count, as one of the error cases shows.
const Env kPermitted{{"GOLDEN_UNSTABLE", ""}};

// Stands in for the process environment, so no test depends on the variables of the machine it
// runs on. The map is copied into the closure, which keeps the lookup usable after a temporary
// argument, as in lookup({}), is gone.
EnvLookup lookup(const Env& env) {
    return [env](std::string_view name) -> std::optional<std::string> {
        const auto it = env.find(std::string(name));
        // A missing name yields nullopt while a variable set to empty text yields an empty string.
        // The parser treats the two differently: an empty GOLDEN_NOCAPTURE turns capturing off, an
        // unset one does not.
        if (it == env.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

// Takes the map by value, so a shared constant such as kPermitted stays unchanged and calls can be
// nested to add several variables. A name already present gets the new value.
Env with(Env env, const std::string& name, const std::string& value) {
    env[name] = value;
    return env;
}

// Prepends the program name.
ParseResult parse(std::vector<std::string> args, const Env& env = {}) {
    // The parser skips the first element as the program name, so without this the first real
    // argument of each case would be lost. The help test also expects this exact name in the usage
    // line.
    args.insert(args.begin(), "golden_live");
    return parse_command_line(args, lookup(env), kNames);
}

// Builds the label shown when a case fails. The brackets make empty arguments and inner spaces
// visible: {"-", ""} becomes "[-] [] ".
std::string describe(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += "[" + arg + "] ";
    }
    return text;
}

// Pins the suffix of each variable name. The environments in the other tests are written as
// literals, so a changed suffix would make those variables look unset rather than fail with a
// clear message.
TEST(EnvNamesTest, AllShareThePrefix) {
    const EnvNames names("GOLDEN_");
    EXPECT_EQ(names.unstable, "GOLDEN_UNSTABLE");
    EXPECT_EQ(names.nocapture, "GOLDEN_NOCAPTURE");
    EXPECT_EQ(names.shuffle, "GOLDEN_SHUFFLE");
    EXPECT_EQ(names.shuffle_seed, "GOLDEN_SHUFFLE_SEED");
    EXPECT_EQ(names.test_threads, "GOLDEN_TEST_THREADS");
    EXPECT_EQ(names.time_unit, "GOLDEN_TIME_UNIT");
    EXPECT_EQ(names.time_integration, "GOLDEN_TIME_INTEGRATION");
    EXPECT_EQ(names.time_doc, "GOLDEN_TIME_DOC");
    EXPECT_EQ(names.min_stack, "GOLDEN_MIN_STACK");
    EXPECT_EQ(names.backtrace, "GOLDEN_BACKTRACE");
}

// One command line that must be refused. The environment given here is the whole environment for
// the case, and the message is compared in full.
struct ErrorCase {
    std::vector<std::string> args;
    Env env;
    std::string message;
};

// Many cases hold two faults at once, and the message tells which step ran first. For example, -Z
// foo without permission complains about permission and not about foo, and --ignored with
// --include-ignored is reported ahead of a zero thread count.
TEST(CommandLineTest, ErrorsCarryTheFirstFailingStepsMessage) {
    // The common ending for refused flags, options and formats. The -Z option itself has a shorter
    // message without the hint, so its cases spell theirs out.
    const std::string nightly =
        " is only accepted on the nightly compiler with -Z unstable-options";
    // Duplicates and refusals follow a fixed order of options, not the order on the command line.
    // With --list and --include-ignored both doubled, include-ignored is named although --list
    // comes first; with --format json --shuffle, the shuffle flag is refused before the format.
    // When adding an option, place its check in that sequence and add a case with two faults to
    // hold it there.
    const std::vector<ErrorCase> cases = {
        // Scanning.
        {{"--bogus"}, {}, "Unrecognized option: 'bogus'"},
        {{"--help", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
        {{"--bogus=1"}, {}, "Unrecognized option: 'bogus'"},
        {{"--Help"}, {}, "Unrecognized option: 'Help'"},
        {{"--lis"}, {}, "Unrecognized option: 'lis'"},
        {{"---list"}, {}, "Unrecognized option: '-list'"},
        {{"--=x"}, {}, "Unrecognized option: ''"},
        {{"-x"}, {}, "Unrecognized option: 'x'"},
        {{"-hx"}, {}, "Unrecognized option: 'x'"},
        {{"-xh"}, {}, "Unrecognized option: 'x'"},
        {{"-\xc3\xa9"}, {}, "Unrecognized option: '\xc3\xa9'"},
        {{"--list=yes"}, {}, "Option 'list' does not take an argument"},
        {{"--list="}, {}, "Option 'list' does not take an argument"},
        {{"--nocapture=1"}, {}, "Option 'nocapture' does not take an argument"},
        {{"--test-threads"}, {}, "Argument to option 'test-threads' missing"},
        {{"a", "--skip"}, {}, "Argument to option 'skip' missing"},
        {{"-Z"}, kPermitted, "Argument to option 'Z' missing"},
        {{"-qZ"}, kPermitted, "Argument to option 'Z' missing"},
        // A scan failure is reported before duplicates, duplicates before help.
        {{"-h", "-h", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
        {{"-h", "--help"}, {}, "Option 'help' given more than once"},
        {{"-q", "--quiet"}, {}, "Option 'quiet' given more than once"},
        {{"--list", "--list"}, {}, "Option 'list' given more than once"},
        {{"--nocapture", "--nocapture"}, {}, "Option 'nocapture' given more than once"},
        {{"-Z", "a", "-Z", "b"}, {}, "Option 'Z' given more than once"},
        {{"--color", "x", "--color", "y"}, {}, "Option 'color' given more than once"},
        {{"--list", "--list", "--include-ignored", "--include-ignored"},
         {},
         "Option 'include-ignored' given more than once"},
        {{"--nocapture", "--nocapture", "--shuffle-seed", "1", "--shuffle-seed", "2"},
         {},
         "Option 'shuffle-seed' given more than once"},
        // Unstable permission.
        {{"-Z", "unstable-options"}, {}, "the option `Z` is only accepted on the nightly compiler"},
        {{"-Z", "foo"}, {}, "the option `Z` is only accepted on the nightly compiler"},
        {{"-Z", "unstable-options"},
         {{"GOLDEN_UNSTABLE", "\xff"}},
         "the option `Z` is only accepted on the nightly compiler"},
        {{"-Z", "foo"}, kPermitted, "Unrecognized option to `Z`"},
        {{"-Z", "Unstable-options"}, kPermitted, "Unrecognized option to `Z`"},
        // Refusals, in their fixed order.
        {{"--force-run-in-process"}, {}, "The \"force-run-in-process\" flag" + nightly},
        {{"--exclude-should-panic"}, {}, "The \"exclude-should-panic\" flag" + nightly},
        {{"--fail-fast"}, {}, "The \"fail-fast\" flag" + nightly},
        {{"--report-time"}, {}, "The \"report-time\" flag" + nightly},
        {{"--ensure-time"}, {}, "The \"ensure-time\" flag" + nightly},
        {{"--shuffle"}, {}, "The \"shuffle\" flag" + nightly},
        {{"--shuffle-seed", "1"}, {}, "The \"shuffle-seed\" option" + nightly},
        {{"--shuffle-seed", "abc"}, {}, "The \"shuffle-seed\" option" + nightly},
        {{"--format", "json"}, {}, "The \"json\" format" + nightly},
        {{"--format=junit"}, {}, "The \"junit\" format" + nightly},
        {{"--fail-fast", "--shuffle"}, {}, "The \"fail-fast\" flag" + nightly},
        {{"--shuffle", "--ensure-time", "--force-run-in-process"},
         {},
         "The \"force-run-in-process\" flag" + nightly},
        {{"--format", "json", "--shuffle"}, {}, "The \"shuffle\" flag" + nightly},
        // The time variables are not read without permission.
        {{"--report-time"}, {{"GOLDEN_TIME_UNIT", "junk"}}, "The \"report-time\" flag" + nightly},
        // Values.
        {{"--shuffle-seed", "abc", "-Z", "unstable-options"},
         kPermitted,
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
        {{"-Zunstable-options", "--shuffle-seed="},
         kPermitted,
         "argument for --shuffle-seed must be a number (error: cannot parse integer from empty "
         "string)"},
        {{"-Zunstable-options", "--shuffle-seed", "18446744073709551616"},
         kPermitted,
         "argument for --shuffle-seed must be a number (error: number too large to fit in target "
         "type)"},
        {{"--include-ignored", "--ignored"},
         {},
         "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--ignored", "--include-ignored", "--test-threads", "0"},
         {},
         "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--test-threads", "--list"},
         {},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        {{"--test-threads=0"}, {}, "argument for --test-threads must not be 0"},
        {{"--test-threads", "00"}, {}, "argument for --test-threads must not be 0"},
        {{"--test-threads", "+0"}, {}, "argument for --test-threads must not be 0"},
        {{"--test-threads="},
         {},
         "argument for --test-threads must be a number > 0 (error: cannot parse integer from "
         "empty string)"},
        {{"--test-threads", "-4"},
         {},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        {{"--test-threads", " 4"},
         {},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        {{"--test-threads", "+"},
         {},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
        {{"--test-threads", "99999999999999999999"},
         {},
         "argument for --test-threads must be a number > 0 (error: number too large to fit in "
         "target type)"},
        {{"--color", "Always"},
         {},
         "argument for --color must be auto, always, or never (was Always)"},
        {{"--color="}, {}, "argument for --color must be auto, always, or never (was )"},
        {{"--test-threads", "0", "--color", "x"}, {}, "argument for --test-threads must not be 0"},
        {{"--color", "x", "--format", "x"},
         {},
         "argument for --color must be auto, always, or never (was x)"},
        {{"--format", "xml"},
         {},
         "argument for --format must be pretty, terse, json or junit (was xml)"},
        {{"--format", "Pretty"},
         kPermitted,
         "argument for --format must be pretty, terse, json or junit (was Pretty)"},
    };
    // The checks in this loop are EXPECT, so one wrong message does not hide the results of the
    // remaining cases.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(describe(c.args));
        // A case with an empty environment runs without permission for unstable options, which is
        // what produces the refusals. Cases that test the values behind that barrier pass
        // kPermitted.
        const ParseResult result = parse(c.args, c.env);
        // Faults on the command line come back as a result of this kind. Faults in environment
        // variables are thrown as FatalError instead and would end this test.
        EXPECT_EQ(result.kind, ParseResult::Kind::error);
        EXPECT_EQ(result.text, c.message);
        // No case in this table passes --logfile, so the request for the warning has to stay off.
        EXPECT_FALSE(result.logfile_warning);
    }
}

// Help comes after scanning and the duplicate check but before permission, refusals and values.
// That is why -Z foo --help succeeds here, while --help --bogus is an error in the table above.
TEST(CommandLineTest, HelpIsShownBeforeAnyValueIsExamined) {
    // The vector type is written out because a nested brace list has no type of its own for the
    // loop to deduce.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"},
             {"-h"},
             {"-qh"},
             {"--help", "--test-threads", "0"},
             {"--shuffle", "--format", "json", "-h", "--color", "x"},
             {"-Z", "foo", "--help"},
             {"filter", "--help", "--logfile", "x"},
         }) {
        SCOPED_TRACE(describe(args));
        // No environment is passed, so --shuffle, --format json and -Z would each be refused if
        // parsing went on past the help step.
        const ParseResult result = parse(args);
        EXPECT_EQ(result.kind, ParseResult::Kind::help);
        // Only the head of the text is compared, so the list of options can change without
        // touching this test. The name comes from the argument that the parse helper inserts.
        EXPECT_TRUE(result.text.starts_with("Usage: golden_live [OPTIONS] [FILTERS...]\n\n"));
        // One of the cases does pass --logfile. The help result still does not ask for the
        // deprecation warning.
        EXPECT_FALSE(result.logfile_warning);
    }
}

TEST(CommandLineTest, EmptyArgumentListUsesAPlaceholderProgramName) {
    // Calls the parser directly, since the parse helper would add a program name and the list
    // would no longer be empty.
    const ParseResult none = parse_command_line({}, lookup({}), kNames);
    EXPECT_EQ(none.kind, ParseResult::Kind::options);
    EXPECT_TRUE(none.options.filters.empty());

    // A list holding just the program name gives the same kind of result as an empty one: options,
    // not an error.
    const std::vector<std::string> program_only{"golden_live"};
    EXPECT_EQ(parse_command_line(program_only, lookup({}), kNames).kind,
              ParseResult::Kind::options);

    // With no program name the first argument is just the program name, so nothing is parsed.
    const std::vector<std::string> help_only{"--help"};
    EXPECT_EQ(parse_command_line(help_only, lookup({}), kNames).kind, ParseResult::Kind::options);
}

TEST(CommandLineTest, DefaultsWithoutArguments) {
    const ParseResult result = parse({});
    // An assertion and not an expectation, because the option values mean something only when
    // parsing ended with this kind.
    ASSERT_EQ(result.kind, ParseResult::Kind::options);
    const RunOptions& o = result.options;
    EXPECT_FALSE(o.list);
    EXPECT_TRUE(o.filters.empty());
    EXPECT_FALSE(o.exact);
    EXPECT_TRUE(o.skip.empty());
    EXPECT_EQ(o.ignored_mode, IgnoredMode::normal);
    // Tests run and benchmarks do not unless told otherwise. Giving --bench alone reverses both
    // values, as the next table shows.
    EXPECT_TRUE(o.run_tests);
    EXPECT_FALSE(o.run_benchmarks);
    EXPECT_FALSE(o.exclude_expected_failures);
    EXPECT_FALSE(o.force_in_process);
    EXPECT_FALSE(o.fail_fast);
    // The log path is an optional, so this checks that no path was given, which differs from an
    // empty path.
    EXPECT_FALSE(o.log_path);
    EXPECT_FALSE(o.no_capture);
    EXPECT_EQ(o.color, ColorChoice::auto_);
    EXPECT_EQ(o.format, Format::pretty);
    EXPECT_FALSE(o.show_output);
    EXPECT_FALSE(o.shuffle);
    EXPECT_FALSE(o.shuffle_seed);
    // No thread count is chosen during parsing. The empty value is what lets resolve_thread_count
    // go on to the environment variable and then to the processor count.
    EXPECT_FALSE(o.threads);
    // The time limits exist only when --report-time or --ensure-time is given, so code that uses
    // them has to test for them first.
    EXPECT_FALSE(o.time_limits);
    EXPECT_FALSE(result.logfile_warning);
}

// One command line that must parse. Each case brings its own check function, so it compares just
// the fields it is about and leaves the rest to the test of the defaults.
struct OptionsCase {
    std::vector<std::string> args;
    Env env;
    std::function<void(const RunOptions&)> check;
};

TEST(CommandLineTest, OptionsAreDerivedFromArgumentsAndEnvironment) {
    using Words = std::vector<std::string>;
    // A numeric value may start with one plus sign and may use the full unsigned 64-bit range, so
    // both "+4" and 18446744073709551615 are accepted as thread counts. An explicit --format beats
    // -q wherever the two stand.
    const std::vector<OptionsCase> cases = {
        {{"b", "--exact", "a", "--skip", "x", "c", "--skip", "y"},
         {},
         [](const RunOptions& o) {
             // Filters and options may be mixed freely. Filters and repeated --skip values each
             // keep the order in which they were given.
             EXPECT_EQ(o.filters, (Words{"b", "a", "c"}));
             EXPECT_EQ(o.skip, (Words{"x", "y"}));
             EXPECT_TRUE(o.exact);
         }},
        {{"--skip=", "--skip", "--list"},
         {},
         [](const RunOptions& o) {
             // An option that needs a value takes the next argument whatever it looks like, so
             // --list becomes the second skip text and does not switch listing on. Nothing after
             // the equals sign is an empty value, not a missing one.
             EXPECT_EQ(o.skip, (Words{"", "--list"}));
             EXPECT_FALSE(o.list);
         }},
        {{"-", ""},
         {},
         [](const RunOptions& o) {
             // A lone dash and an empty argument are filters. Neither is read as an option with a
             // missing name.
             EXPECT_EQ(o.filters, (Words{"-", ""}));
         }},
        {{"--", "--list"},
         {},
         [](const RunOptions& o) {
             // After a bare -- the remaining arguments are filters, even when they look like
             // options.
             EXPECT_FALSE(o.list);
             EXPECT_EQ(o.filters, (Words{"--list"}));
         }},
        {{"a", "--", "-h", "--", "--bogus=1"},
         {},
         [](const RunOptions& o) {
             // Only the first -- is dropped as the separator. The second one is kept as a filter,
             // and --bogus=1 causes no error because scanning for options has already ended.
             EXPECT_EQ(o.filters, (Words{"a", "-h", "--", "--bogus=1"}));
         }},
        {{"--list", "--ignored"},
         {},
         [](const RunOptions& o) {
             EXPECT_TRUE(o.list);
             EXPECT_EQ(o.ignored_mode, IgnoredMode::only);
         }},
        {{"--include-ignored"},
         {},
         [](const RunOptions& o) { EXPECT_EQ(o.ignored_mode, IgnoredMode::include); }},
        {{"--bench"},
         {},
         [](const RunOptions& o) {
             // Asking for benchmarks alone switches tests off. The next case adds --test to get
             // both, and --test by itself gives the same as the default.
             EXPECT_TRUE(o.run_benchmarks);
             EXPECT_FALSE(o.run_tests);
         }},
        {{"--bench", "--test"},
         {},
         [](const RunOptions& o) {
             EXPECT_TRUE(o.run_benchmarks);
             EXPECT_TRUE(o.run_tests);
         }},
        {{"--test"}, {}, [](const RunOptions& o) { EXPECT_TRUE(o.run_tests); }},
        {{"--test-threads", "+4"}, {}, [](const RunOptions& o) { EXPECT_EQ(o.threads, 4u); }},
        {{"--test-threads=18446744073709551615"},
         {},
         [](const RunOptions& o) { EXPECT_EQ(o.threads, 18446744073709551615u); }},
        {{"-q"}, {}, [](const RunOptions& o) { EXPECT_EQ(o.format, Format::terse); }},
        {{"--quiet"}, {}, [](const RunOptions& o) { EXPECT_EQ(o.format, Format::terse); }},
        {{"-q", "--format", "pretty"},
         {},
         [](const RunOptions& o) { EXPECT_EQ(o.format, Format::pretty); }},
        {{"--format=terse"}, {}, [](const RunOptions& o) { EXPECT_EQ(o.format, Format::terse); }},
        {{"-Z", "unstable-options", "--format", "json", "-q"},
         kPermitted,
         [](const RunOptions& o) { EXPECT_EQ(o.format, Format::json); }},
        {{"-Zunstable-options", "--format", "junit"},
         kPermitted,
         [](const RunOptions& o) { EXPECT_EQ(o.format, Format::junit); }},
        {{"--color", "always"},
         {},
         [](const RunOptions& o) { EXPECT_EQ(o.color, ColorChoice::always); }},
        {{"--color=never"},
         {},
         [](const RunOptions& o) { EXPECT_EQ(o.color, ColorChoice::never); }},
        {{"--color", "auto"},
         {},
         [](const RunOptions& o) { EXPECT_EQ(o.color, ColorChoice::auto_); }},
        {{"--show-output"}, {}, [](const RunOptions& o) { EXPECT_TRUE(o.show_output); }},
        {{"--no-capture", "--nocapture"},
         {},
         [](const RunOptions& o) { EXPECT_TRUE(o.no_capture); }},
        {{"--nocapture"},
         {{"GOLDEN_NOCAPTURE", "0"}},
         [](const RunOptions& o) { EXPECT_TRUE(o.no_capture); }},
        // -q and -Z in one group; -Z takes the rest of the argument.
        {{"-qZunstable-options", "--shuffle", "--fail-fast"},
         kPermitted,
         [](const RunOptions& o) {
             EXPECT_EQ(o.format, Format::terse);
             // Both halves of the permission are present here: the variable from kPermitted and
             // the value taken by -Z. Without either one, --shuffle would be refused.
             EXPECT_TRUE(o.shuffle);
             EXPECT_TRUE(o.fail_fast);
         }},
        {{"-Z", "unstable-options", "--force-run-in-process", "--exclude-should-panic"},
         kPermitted,
         [](const RunOptions& o) {
             EXPECT_TRUE(o.force_in_process);
             EXPECT_TRUE(o.exclude_expected_failures);
             EXPECT_FALSE(o.shuffle);
         }},
        {{"-Z", "unstable-options", "--shuffle-seed", "+18446744073709551615"},
         kPermitted,
         [](const RunOptions& o) {
             // This is the largest value that fits in 64 bits. One more, 18446744073709551616, is
             // among the error cases.
             EXPECT_EQ(o.shuffle_seed, 18446744073709551615u);
             // A seed does not turn shuffling on by itself. The two fields are set separately, so
             // code that reads them must not take one for the other.
             EXPECT_FALSE(o.shuffle);
         }},
        {{"-Z", "unstable-options", "--shuffle-seed", "0"},
         kPermitted,
         [](const RunOptions& o) { EXPECT_EQ(o.shuffle_seed, 0u); }},
        {{"--logfile", "run.log", "x"},
         {},
         [](const RunOptions& o) {
             // The option takes exactly one argument as its path, so the x after it is still a
             // filter.
             EXPECT_EQ(o.log_path, std::filesystem::path("run.log"));
             EXPECT_EQ(o.filters, (Words{"x"}));
         }},
        // Option values are kept as given.
        {{"--logfile= spaced "},
         {},
         [](const RunOptions& o) { EXPECT_EQ(o.log_path, std::filesystem::path(" spaced ")); }},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(describe(c.args));
        const ParseResult result = parse(c.args, c.env);
        // A failure here ends the whole test, so later cases do not run. The parser's message is
        // printed to show why the arguments were refused.
        ASSERT_EQ(result.kind, ParseResult::Kind::options) << result.text;
        c.check(result.options);
    }
}

// The parser only reports that a warning is due. The request depends on the option being present
// and not on its value, so --logfile= asks for it too.
TEST(CommandLineTest, LogfileAsksForTheDeprecationWarning) {
    EXPECT_TRUE(parse({"--logfile", "x.log"}).logfile_warning);
    EXPECT_TRUE(parse({"--logfile="}).logfile_warning);
    EXPECT_FALSE(parse({"--list"}).logfile_warning);
}

// Like OptionsCase, but with a description for the failure label, since many cases share the same
// arguments and differ only in the environment.
struct EnvCase {
    std::string description;
    std::vector<std::string> args;
    Env env;
    std::function<void(const RunOptions&)> check;
};

// Several cases prove that a variable is not read by giving it a value that would throw FatalError
// if it were. A normal return is then the evidence.
TEST(CommandLineTest, EnvironmentVariablesAreReadOnlyWhenTheirStepAsks) {
    // GOLDEN_NOCAPTURE is compared as text with "0" and not read as a number or a truth value. So
    // "0" keeps capturing on, while "00", "false" and an empty value all turn it off. Text that is
    // not UTF-8 is treated as if the variable were not set.
    const std::vector<EnvCase> cases = {
        {"nocapture unset", {}, {}, [](const RunOptions& o) { EXPECT_FALSE(o.no_capture); }},
        {"nocapture 0",
         {},
         {{"GOLDEN_NOCAPTURE", "0"}},
         [](const RunOptions& o) { EXPECT_FALSE(o.no_capture); }},
        {"nocapture 1",
         {},
         {{"GOLDEN_NOCAPTURE", "1"}},
         [](const RunOptions& o) { EXPECT_TRUE(o.no_capture); }},
        {"nocapture false",
         {},
         {{"GOLDEN_NOCAPTURE", "false"}},
         [](const RunOptions& o) { EXPECT_TRUE(o.no_capture); }},
        {"nocapture empty",
         {},
         {{"GOLDEN_NOCAPTURE", ""}},
         [](const RunOptions& o) { EXPECT_TRUE(o.no_capture); }},
        {"nocapture 00",
         {},
         {{"GOLDEN_NOCAPTURE", "00"}},
         [](const RunOptions& o) { EXPECT_TRUE(o.no_capture); }},
        {"nocapture not UTF-8 counts as unset",
         {},
         {{"GOLDEN_NOCAPTURE", "\xc3"}},
         [](const RunOptions& o) { EXPECT_FALSE(o.no_capture); }},
        {"shuffle without permission is not read",
         {},
         {{"GOLDEN_SHUFFLE", "1"}, {"GOLDEN_SHUFFLE_SEED", "abc"}},
         [](const RunOptions& o) {
             // Without permission neither shuffle variable is consulted. The seed "abc" is fatal
             // when it is read, as the test of invalid variables shows.
             EXPECT_FALSE(o.shuffle);
             EXPECT_FALSE(o.shuffle_seed);
         }},
        {"shuffle with permission",
         {"-Z", "unstable-options"},
         with(kPermitted, "GOLDEN_SHUFFLE", "yes"),
         [](const RunOptions& o) { EXPECT_TRUE(o.shuffle); }},
        {"shuffle 0 with permission",
         {"-Z", "unstable-options"},
         with(kPermitted, "GOLDEN_SHUFFLE", "0"),
         [](const RunOptions& o) { EXPECT_FALSE(o.shuffle); }},
        {"shuffle seed with permission",
         {"-Z", "unstable-options"},
         with(kPermitted, "GOLDEN_SHUFFLE_SEED", "+77"),
         [](const RunOptions& o) {
             EXPECT_EQ(o.shuffle_seed, 77u);
             // As with the option, a seed from the environment leaves shuffling off.
             EXPECT_FALSE(o.shuffle);
         }},
        {"shuffle seed option wins and the variable is not read",
         {"-Z", "unstable-options", "--shuffle-seed", "3"},
         with(kPermitted, "GOLDEN_SHUFFLE_SEED", "abc"),
         [](const RunOptions& o) { EXPECT_EQ(o.shuffle_seed, 3u); }},
        {"shuffle seed not UTF-8 counts as unset",
         {"-Z", "unstable-options"},
         with(kPermitted, "GOLDEN_SHUFFLE_SEED", "\xff"),
         [](const RunOptions& o) { EXPECT_FALSE(o.shuffle_seed); }},
        {"time variables are not read without a time option",
         {},
         {{"GOLDEN_TIME_UNIT", "junk"}},
         [](const RunOptions& o) { EXPECT_FALSE(o.time_limits); }},
        {"report-time keeps the defaults",
         {"-Z", "unstable-options", "--report-time"},
         kPermitted,
         [](const RunOptions& o) {
             // A failed assertion returns from this lambda only. It protects the dereferences
             // below, and the loop then goes on to the next case.
             ASSERT_TRUE(o.time_limits);
             // Reporting times does not make slow tests fail. --ensure-time builds the same limits
             // with this flag set.
             EXPECT_FALSE(o.time_limits->fail_on_excess);
             // Each kind of test has a warning limit and a critical limit. These numbers are the
             // defaults that stay in force for any kind whose variable is not set.
             EXPECT_EQ(o.time_limits->unit.warn.count(), 50);
             EXPECT_EQ(o.time_limits->unit.critical.count(), 100);
             EXPECT_EQ(o.time_limits->integration.warn.count(), 500);
             EXPECT_EQ(o.time_limits->integration.critical.count(), 1000);
             EXPECT_EQ(o.time_limits->doc_example.warn.count(), 500);
             EXPECT_EQ(o.time_limits->doc_example.critical.count(), 1000);
         }},
        {"ensure-time with replaced pairs",
         {"-Z", "unstable-options", "--ensure-time"},
         with(with(kPermitted, "GOLDEN_TIME_INTEGRATION", "+10,+20"), "GOLDEN_TIME_DOC", "7,7"),
         [](const RunOptions& o) {
             ASSERT_TRUE(o.time_limits);
             EXPECT_TRUE(o.time_limits->fail_on_excess);
             // GOLDEN_TIME_UNIT is not set in this case, so the unit limits keep their default
             // while the other two pairs are replaced.
             EXPECT_EQ(o.time_limits->unit.warn.count(), 50);
             // Both halves of a pair accept a leading plus sign: "+10,+20" gives 10 and 20.
             EXPECT_EQ(o.time_limits->integration.warn.count(), 10);
             EXPECT_EQ(o.time_limits->integration.critical.count(), 20);
             // A warning limit equal to the critical one is allowed. Only a larger one, such as
             // "2000,1000", is fatal.
             EXPECT_EQ(o.time_limits->doc_example.warn.count(), 7);
             EXPECT_EQ(o.time_limits->doc_example.critical.count(), 7);
         }},
        {"a huge limit saturates instead of wrapping",
         {"-Z", "unstable-options", "--report-time"},
         with(kPermitted, "GOLDEN_TIME_UNIT", "0,18446744073709551615"),
         [](const RunOptions& o) {
             ASSERT_TRUE(o.time_limits);
             // The variable asks for 2^64-1, which stored unchanged in a signed 64-bit count would
             // become -1. A positive count shows that the value was capped instead.
             EXPECT_GT(o.time_limits->unit.critical.count(), 0);
         }},
        {"time variable not UTF-8 counts as unset",
         {"-Z", "unstable-options", "--report-time"},
         with(kPermitted, "GOLDEN_TIME_UNIT", "1,\xff"),
         [](const RunOptions& o) {
             ASSERT_TRUE(o.time_limits);
             // One bad byte discards the whole value, not just the half that holds it, so the
             // default pair stays and no error is raised.
             EXPECT_EQ(o.time_limits->unit.critical.count(), 100);
         }},
        {"thread variable is not read while parsing",
         {"--list"},
         {{"GOLDEN_TEST_THREADS", "0"}},
         [](const RunOptions& o) {
             EXPECT_TRUE(o.list);
             // A zero in this variable is fatal only in resolve_thread_count. Parsing leaves it
             // alone, so listing tests works even with a bad value there.
             EXPECT_FALSE(o.threads);
         }},
    };
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(c.description);
        const ParseResult result = parse(c.args, c.env);
        ASSERT_EQ(result.kind, ParseResult::Kind::options) << result.text;
        c.check(result.options);
    }
}

// One bad variable, added to the permitted environment, with the arguments that cause it to be
// read.
struct FatalCase {
    std::string variable;
    std::string value;
    std::vector<std::string> args;
    std::string message;
};

// A bad variable throws FatalError, unlike a bad argument, which is returned as an error result.
// Callers have to handle both ways of failing.
TEST(CommandLineTest, InvalidVariablesStopTheRunner) {
    // Time variables are consulted only with permission and a time option, so the cases about them
    // share this command line.
    const std::vector<std::string> report{"-Z", "unstable-options", "--report-time"};
    // A pair is split at its first comma: "1,2,3" gives "1" and "2,3", and the second half is the
    // one reported. The warning half is parsed first, so "x,y" names x. Spaces are not trimmed,
    // which makes " 5" invalid. The two limits are compared only once both halves are numbers.
    const std::vector<FatalCase> cases = {
        {"GOLDEN_SHUFFLE_SEED",
         "abc",
         {"-Z", "unstable-options"},
         "GOLDEN_SHUFFLE_SEED is `abc`, should be a number."},
        {"GOLDEN_SHUFFLE_SEED",
         "",
         {"-Zunstable-options"},
         "GOLDEN_SHUFFLE_SEED is ``, should be a number."},
        {"GOLDEN_SHUFFLE_SEED",
         "18446744073709551616",
         {"-Zunstable-options", "--shuffle"},
         "GOLDEN_SHUFFLE_SEED is `18446744073709551616`, should be a number."},
        {"GOLDEN_TIME_INTEGRATION", "2000,1000", report,
         "Test execution warn time should be less or equal to the critical time"},
        {"GOLDEN_TIME_UNIT", "100", report,
         "Duration variable GOLDEN_TIME_UNIT expected to have 2 numbers separated by comma, but "
         "got 100"},
        {"GOLDEN_TIME_DOC",
         "",
         {"-Z", "unstable-options", "--ensure-time"},
         "Duration variable GOLDEN_TIME_DOC expected to have 2 numbers separated by comma, but "
         "got "},
        {"GOLDEN_TIME_INTEGRATION", "1,2,3", report,
         "Duration value in variable GOLDEN_TIME_INTEGRATION is expected to be a number, but got "
         "2,3"},
        {"GOLDEN_TIME_INTEGRATION", "x,y", report,
         "Duration value in variable GOLDEN_TIME_INTEGRATION is expected to be a number, but got "
         "x"},
        {"GOLDEN_TIME_INTEGRATION", "5,", report,
         "Duration value in variable GOLDEN_TIME_INTEGRATION is expected to be a number, but got "},
        {"GOLDEN_TIME_UNIT", " 5,6", report,
         "Duration value in variable GOLDEN_TIME_UNIT is expected to be a number, but got  5"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.variable + "=" + c.value);
        try {
            const ParseResult result = parse(c.args, with(kPermitted, c.variable, c.value));
            // Reached only when nothing was thrown. The kind and text of the result show what the
            // parser made of the value instead.
            ADD_FAILURE() << "no fatal error; kind " << static_cast<int>(result.kind) << " "
                          << result.text;
        } catch (const FatalError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Both variables are bad in different ways, so the message tells which was handled first. "9,1"
// consists of valid numbers and fails only when the limits are compared, so the unit pair is fully
// checked before the integration variable is parsed.
TEST(CommandLineTest, TimeVariablesAreReadUnitFirst) {
    Env env = kPermitted;
    env["GOLDEN_TIME_UNIT"] = "9,1";
    env["GOLDEN_TIME_INTEGRATION"] = "nope";
    try {
        parse({"-Z", "unstable-options", "--report-time"}, env);
        ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Test execution warn time should be less or equal to the critical time");
    }
}

TEST(CommandLineTest, TimeVariablesAreReadBeforeTheShuffleRefusal) {
    // Shuffle is refused only after the time limits are built, so a bad variable stops first.
    Env env = kPermitted;
    env["GOLDEN_TIME_UNIT"] = "nocomma";
    // The seed x would come back as an ordinary error result, so an exception can come only from
    // the time variable, which lacks its comma.
    EXPECT_THROW(parse({"-Z", "unstable-options", "--report-time", "--shuffle-seed", "x"}, env),
                 FatalError);
}

// The three sources for the thread count and the result expected from them. The processor count is
// passed in, so the outcome does not depend on the machine running the test.
struct ThreadCase {
    std::optional<std::size_t> option;
    std::optional<std::string> variable;
    unsigned processors;
    std::size_t expected;
};

TEST(ResolveThreadCountTest, OptionThenVariableThenProcessors) {
    // The first case pairs option 3 with a variable of "0", which would be fatal if it were read.
    // A processor count of 0 still gives one thread, and a variable that is not UTF-8 is passed
    // over in favour of the 6 processors.
    const std::vector<ThreadCase> cases = {
        {3, std::string("0"), 8, 3},
        {std::nullopt, std::string("4"), 8, 4},
        {std::nullopt, std::string("+2"), 8, 2},
        {std::nullopt, std::nullopt, 8, 8},
        {std::nullopt, std::nullopt, 0, 1},
        {std::nullopt, std::string("\xff"), 6, 6},
    };
    for (const ThreadCase& c : cases) {
        RunOptions options;
        options.threads = c.option;
        Env env;
        // The variable is added only when the case has one, because an empty value is not the same
        // as an unset one: it is fatal.
        if (c.variable) {
            env["GOLDEN_TEST_THREADS"] = *c.variable;
        }
        EXPECT_EQ(resolve_thread_count(options, lookup(env), kNames, c.processors), c.expected);
    }
}

TEST(ResolveThreadCountTest, InvalidVariableStopsTheRunner) {
    // Zero is refused by its numeric value, so "00" fails just like "0". A negative number, a
    // fraction and a number too large for 64 bits all end in the same message.
    for (const std::string value : {"0", "00", "", "abc", "-1", "1.5", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        try {
            // With no thread option set, the variable is consulted. The 4 processors must not
            // serve as a fallback for a value that is present but invalid.
            resolve_thread_count(RunOptions{}, lookup({{"GOLDEN_TEST_THREADS", value}}), kNames, 4);
            ADD_FAILURE() << "no fatal error";
        } catch (const FatalError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "GOLDEN_TEST_THREADS is `" + value + "`, should be a positive integer.");
        }
    }
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

// An empty value means that parsing must fail, and only then is the reason compared. Cases that
// succeed leave the reason blank.
struct NumberCase {
    std::string text;
    std::optional<std::uint64_t> value;
    std::string_view reason;
};

// These rules lie behind the numeric options and variables tested above: at most one leading plus
// sign, then one or more ASCII digits, with leading zeros allowed. Signs for negative numbers,
// spaces, prefixes and exponents are invalid digits.
TEST(NumberTest, SyntaxAndReasons) {
    // For twenty nines followed by x, the twentieth nine already passes 18446744073709551615, so
    // the number is too large before x is reached. With x in front, the invalid digit is met
    // first.
    const std::vector<NumberCase> cases = {
        {"0", 0, {}},
        {"00", 0, {}},
        {"+0", 0, {}},
        {"+4", 4, {}},
        {"007", 7, {}},
        {"18446744073709551615", 18446744073709551615u, {}},
        {"", std::nullopt, kNumberEmpty},
        {"+", std::nullopt, kNumberInvalidDigit},
        {"-", std::nullopt, kNumberInvalidDigit},
        {"-1", std::nullopt, kNumberInvalidDigit},
        {"++1", std::nullopt, kNumberInvalidDigit},
        {" 1", std::nullopt, kNumberInvalidDigit},
        {"1 ", std::nullopt, kNumberInvalidDigit},
        {"0x10", std::nullopt, kNumberInvalidDigit},
        {"1e3", std::nullopt, kNumberInvalidDigit},
        {"\xd9\xa3", std::nullopt, kNumberInvalidDigit},  // a non-ASCII digit
        {"18446744073709551616", std::nullopt, kNumberTooLarge},
        {"99999999999999999999999", std::nullopt, kNumberTooLarge},
        // Read left to right: the first fault met decides.
        {"x99999999999999999999", std::nullopt, kNumberInvalidDigit},
        {"99999999999999999999x", std::nullopt, kNumberTooLarge},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        const NumberResult result = parse_number(c.text);
        // Stops the test when success and expectation disagree, so that the lines below ask for a
        // value only after success and for a reason only after failure.
        ASSERT_EQ(result.ok(), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(result.value(), *c.value);
        } else {
            EXPECT_EQ(result.reason(), c.reason);
        }
    }
}

}  // namespace
}  // namespace runner
