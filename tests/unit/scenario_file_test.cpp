// The scenario file format: what a good file says, and the one error line, with its position,
// that each fault of a bad file gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/fixture_time.hpp"
#include "scenario/json_path.hpp"
#include "scenario/scenario_file.hpp"
#include "scenario/scenario_paths.hpp"

namespace golden::scenario {
namespace {

// Hands TOML text written inside the tests to parse_scenario and compares what comes back: a
// filled Scenario for a good file, a list of error lines for a bad one. No file is read, because
// parse supplies two fixed paths; the default name `s` and the start of each error line come from
// them. Most tests are tables whose loop traces the input, so that a failure says which row it
// belongs to. The last three tests go past the file format and call the path, time and JSON path
// functions directly.
ParsedScenario parse(std::string_view text) {
    return parse_scenario(text, "/p/tests/scenarios/live/s.toml", "tests/scenarios/live/s.toml");
}

// Keeps the parser's order, so a comparison with a list also fixes the order in which faults are
// reported.
std::vector<std::string> error_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (const LoadError& error : parse(text).errors) {
        lines.push_back(error.line());
    }
    return lines;
}

TEST(ScenarioFile, ReadsEveryFixtureAndExpectationKind) {
    const ParsedScenario parsed = parse(R"(name = "custom_name"
args = ["pick-spec", "--resolve", "x"]
cwd = "repo"
redact = ["home", "repo", "times"]

[fixtures]
host_settings = false

[[fixtures.context]]
agent = "testid"
text = "test context"

[fixtures.registry]
agents = [{ id = "dorvik", last_active = "3h ago" },
          { id = "zovidozi", last_active = "2026-05-10T14:00:00Z" }]
last_used = "dorvik"

[[fixtures.session]]
agent = "dorvik"
process = "exited"
ready = false

[[fixtures.file]]
path = "notes/a.txt"
text = "a"

[[fixtures.dir]]
path = "empty/dir/"

[[expect]]
exit_code = 0
message = "should succeed"

[[expect]]
exit_code = "golden"
golden = "list_empty"

[[expect]]
stdout = "golden"

[[expect]]
stderr_contains = ["one", "two"]

[[expect]]
json = "options[0].label"
equals = "dorvik"

[[expect]]
json = "options"
length = 3
)");
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty list. A failure also ends the test before the scenario is dereferenced.
    ASSERT_EQ(parsed.errors.size(), 0u) << parsed.errors.front().line();
    const Scenario& test = *parsed.scenario;
    EXPECT_EQ(test.name, "custom_name");
    EXPECT_EQ(test.name_at.line, 1u);
    // Columns count from 1 and point at the first character of the name, after the opening quote:
    // `name = "` takes 8 columns, so the name starts at 9. Its 11 characters end at 19, and the
    // end column is the one after, 20.
    EXPECT_EQ(test.name_at.column, 9u);
    EXPECT_EQ(test.name_end_column, 20u);
    EXPECT_EQ(test.args, (std::vector<std::string>{"pick-spec", "--resolve", "x"}));
    EXPECT_TRUE(test.in_repo);
    EXPECT_FALSE(test.host_settings);
    EXPECT_TRUE(test.redact.home && test.redact.repo && test.redact.times);
    ASSERT_EQ(test.contexts.size(), 1u);
    EXPECT_EQ(test.contexts[0].text, "test context");
    ASSERT_TRUE(test.registry);
    ASSERT_EQ(test.registry->agents.size(), 2u);
    // A relative time is kept as a duration; an exact timestamp, as for the second agent, leaves
    // `ago` empty.
    EXPECT_EQ(test.registry->agents[0].last_active.ago, std::chrono::hours(3));
    EXPECT_FALSE(test.registry->agents[1].last_active.ago);
    ASSERT_EQ(test.sessions.size(), 1u);
    EXPECT_EQ(test.sessions[0].process, SessionRecord::Process::exited);
    EXPECT_FALSE(test.sessions[0].ready);
    // Files and directories share one list. The directory comes first here although the text gives
    // the file first, and its path has lost the trailing slash.
    ASSERT_EQ(test.files.size(), 2u);
    EXPECT_EQ(test.files[0].path, "empty/dir");
    EXPECT_TRUE(test.files[0].directory);
    ASSERT_EQ(test.expectations.size(), 6u);
    EXPECT_EQ(test.expectations[0].message, "should succeed");
    EXPECT_EQ(test.expectations[1].at.line, 34u);
    const auto& golden = std::get<GoldenFile>(test.expectations[1].check);
    // The kind follows from the key that was set to "golden", here `exit_code`, while the separate
    // `golden` key gives the name.
    EXPECT_EQ(golden.kind, GoldenFile::Kind::exitcode);
    EXPECT_EQ(golden.name, "list_empty");
    // Without a `golden` key the name stays unset; the parser does not fill in the scenario's
    // name.
    EXPECT_FALSE(std::get<GoldenFile>(test.expectations[2].check).name);
    EXPECT_EQ(std::get<StreamText>(test.expectations[3].check).texts.size(), 2u);
    const auto& json = std::get<JsonValue>(test.expectations[4].check);
    // `options[0].label` splits into three steps: the key `options`, the index 0 and the key
    // `label`.
    EXPECT_EQ(json.path.size(), 3u);
    EXPECT_EQ(json.value, "dorvik");
}

TEST(ScenarioFile, NameIsTheStemUnlessGivenAndStartsAtTheFirstLine) {
    const ParsedScenario parsed = parse("args = [\"list\"]\n[[expect]]\nexit_code = 0\n");
    ASSERT_TRUE(parsed.scenario);
    EXPECT_EQ(parsed.scenario->name, "s");
    // There is no `name` key to point at, so the position falls back to the start of the file.
    EXPECT_EQ(parsed.scenario->name_at.line, 1u);
    // The defaults when the keys are left out: host settings are written, and the working
    // directory is not the repo.
    EXPECT_EQ(parsed.scenario->host_settings, true);
    EXPECT_FALSE(parsed.scenario->in_repo);
}

// Each bad file gives exactly these lines: the file, the fault's line and column, what is wrong.
TEST(ScenarioFile, EachFaultIsOneLineAtItsPosition) {
    struct BadFile {
        std::string text;
        std::vector<std::string> errors;
    };
    const std::string ok = "args = [\"list\"]\n[[expect]]\nexit_code = 0\n";
    // Error lines carry the second path given to parse_scenario, the one relative to the project,
    // not the absolute one.
    const std::string at = "error: tests/scenarios/live/s.toml:";
    // Positions follow the kind of fault. An unknown key is reported at the key, and a wrong value
    // at the value, opening quote included: in `path = "/etc/passwd"` that is column 8. Something
    // missing is reported at the header of its table, or at 1:1 for the whole file. A clash
    // between two fixtures is reported at the later header and names the earlier one; two session
    // records for one agent give two lines because each writes two files.
    const std::vector<BadFile> cases = {
        {"args = [\"list\"\n",
         {at + "1:16: not a valid TOML file: Error while parsing array: "
               "encountered end-of-file"}},
        {"colour = 1\n" + ok, {at + "1:1: unknown key `colour`"}},
        {ok + "[fixtures]\nhost = true\n", {at + "5:1: unknown key `host` in [fixtures]"}},
        {"args = \"list\"\n[[expect]]\nexit_code = 0\n",
         {at + "1:8: `args` should be an array of strings, is a string"}},
        {"args = [\"list\", 3]\n[[expect]]\nexit_code = 0\n",
         {at + "1:17: `args` should hold strings only, holds an integer"}},
        {"[[expect]]\nexit_code = 0\n",
         {at + "1:1: the scenario needs `args`, the arguments after `live`"}},
        {"args = []\n", {at + "1:1: the scenario has no `[[expect]]`: it would check nothing"}},
        {"cwd = \"tmp\"\n" + ok, {at + "1:7: `cwd` is `tmp`, should be `home` or `repo`"}},
        {"name = \"\"\n" + ok, {at + "1:8: `name` is empty"}},
        // Paths that leave the sandbox home, on any system.
        {ok + "[[fixtures.file]]\npath = \"/etc/passwd\"\n",
         {at + "5:8: `path` `/etc/passwd` is absolute: fixture paths are relative to the "
               "sandbox home"}},
        {ok + "[[fixtures.file]]\npath = \"C:\\\\x\"\n",
         {at + "5:8: `path` `C:\\x` is absolute: fixture paths are relative to the sandbox home"}},
        {ok + "[[fixtures.dir]]\npath = \"a/../../x\"\n",
         {at + "5:8: `path` `a/../../x` leaves the sandbox home through `..`"}},
        {ok + "[[fixtures.dir]]\npath = \"a\\\\..\\\\..\"\n",
         {at + "5:8: `path` `a\\..\\..` leaves the sandbox home through `..`"}},
        {ok + "[[fixtures.dir]]\npath = \"./\"\n",
         {at + "5:8: `path` `./` names the sandbox home itself"}},
        {ok + "[[fixtures.context]]\nagent = \"../x\"\n",
         {at + "5:9: `agent` `../x` is not a plain file name (it would leave its directory)"}},
        {ok + "[[fixtures.file]]\ntext = \"x\"\n", {at + "4:1: a file needs `path`"}},
        // A fixture written twice, or where another needs a directory.
        {ok + "[[fixtures.file]]\npath = \".claude/settings.json\"\n",
         {at + "4:1: `.claude/settings.json` would be written twice: by a file and by the host "
               "settings (written unless `host_settings = false`) at 1:1"}},
        {ok + "[[fixtures.file]]\npath = \"a\"\n[[fixtures.file]]\npath = \"./a\"\n",
         {at + "6:1: `a` would be written twice: by a file and by a file at 4:1"}},
        {ok + "[[fixtures.file]]\npath = \"a\"\n[[fixtures.dir]]\npath = \"a/b\"\n",
         {at + "6:1: `a/b` would be written inside `a`, which a file at 4:1 writes as a file"}},
        {ok + "[[fixtures.session]]\nagent = \"d\"\n[[fixtures.session]]\nagent = \"d\"\n",
         {at + "6:1: `.kesh/quorlery/d/ready` would be written twice: by a session record and by "
               "a session record at 4:1",
          at + "6:1: `.kesh/quorlery/d/info.json` would be written twice: by a session record "
               "and by a session record at 4:1"}},
        {ok + "[fixtures.registry]\nagents = [{ id = \"a\", last_active = \"soon\" }]\n",
         {at + "5:37: `last_active` is `soon`, should be a time before the run such as `3h ago` "
               "(s, m, h or d) or a timestamp `YYYY-MM-DDTHH:MM:SSZ`"}},
        // Expectations that are unknown, empty, doubled or mistyped.
        {ok + "[[expect]]\nstdout_has = \"x\"\n",
         {at + "4:1: an expectation needs one of `exit_code`, `stdout`, `stderr`, "
               "`stdout_<check>`, `stderr_<check>` or `json`",
          at + "5:1: unknown key `stdout_has` in an expectation"}},
        {ok + "[[expect]]\nexit_code = 1\nstdout = \"golden\"\n",
         {at + "6:10: one check per expectation: `exit_code` and `stdout` are both given"}},
        {ok + "[[expect]]\nexit_code = \"zero\"\n",
         {at + "5:13: `exit_code` should be a number or \"golden\", is a string"}},
        {ok + "[[expect]]\nexit_code = 4294967296\n",
         {at + "5:13: `exit_code` 4294967296 does not fit 32 bits"}},
        {ok + "[[expect]]\nstdout = \"gold\"\n",
         {at + "5:10: `stdout` should be \"golden\", is a string"}},
        {ok + "[[expect]]\nstdout = \"golden\"\ngolden = \"../x\"\n",
         {at + "6:10: `golden` `../x` is not a plain file name"}},
        {ok + "[[expect]]\nstderr_ends_with = [\"a\", \"b\"]\n",
         {at + "5:20: `stderr_ends_with` should be a string, is an array"}},
        {ok + "[[expect]]\nstdout_contains = []\n", {at + "5:19: `stdout_contains` holds no text"}},
        {ok + "[[expect]]\njson = \"options[x]\"\nis_string = true\n",
         {at + "5:8: `json` `options[x]` is not a path such as `options[0].label`"}},
        {ok + "[[expect]]\njson = \"kind\"\n",
         {at + "4:1: a `json` expectation needs one of `equals`, `is_string`, `absent`, "
               "`length`, `starts_with`, `ends_with` or `contains`"}},
        {ok + "[[expect]]\njson = \"kind\"\nequals = \"a\"\nabsent = true\n",
         {at + "6:1: a JSON expectation checks one thing: `absent` and `equals` are both given"}},
        {ok + "[[expect]]\njson = \"kind\"\nabsent = false\n",
         {at + "6:10: `absent` can only be true: say what the value is instead"}},
        {ok + "[[expect]]\nstdout_contains = \"a\"\nlength = 1\n",
         {at + "6:10: `length` belongs to a `json` expectation, not to `stdout_contains`"}},
        {ok + "[[expect]]\njson = \"options\"\nlength = -1\n",
         {at + "6:10: `length` should be a number of zero or more, is an integer"}},
        {ok + "[[expect]]\njson = \"t\"\nequals = 2026-01-01\n",
         {at + "6:10: a date or time has no JSON form: write it as a string"}},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.text);
        // Whole lists are compared, so a fault that is missed, reported twice or followed by an
        // extra line fails the row.
        EXPECT_EQ(error_lines(c.text), c.errors);
        // One fault is enough to withhold the scenario, even an unknown key beside an otherwise
        // valid file.
        EXPECT_FALSE(parse(c.text).scenario);
    }
}

TEST(ScenarioFile, FixturePathsAreRefusedForWhatTheySay) {
    struct PathCase {
        std::string_view path;
        bool accepted;
        // Compared only for accepted paths; refused rows leave it empty.
        std::string_view normal;
    };
    // Both slashes separate components on any system, so `a\b` becomes `a/b` and `\a` counts as
    // absolute. Only a component that is exactly `..` climbs: `..a/b..` is kept as it is. `a/..`
    // never leaves the home but is refused, because it resolves to the home itself.
    const std::vector<PathCase> cases = {
        {"a", true, "a"},
        {"a/b/", true, "a/b"},
        {"./a//b", true, "a/b"},
        {"a\\b", true, "a/b"},
        {"..a/b..", true, "..a/b.."},
        {"", false, ""},
        {"/a", false, ""},
        {"\\a", false, ""},
        {"c:a", false, ""},
        {"a/..", false, ""},
        {".", false, ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        // path_refusal returns a value when it refuses, hence the negation.
        EXPECT_EQ(!path_refusal(c.path).has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(normal_relative_path(c.path), c.normal);
        }
    }
}

TEST(ScenarioFile, FixtureTimesAreRelativeOrExact) {
    using std::chrono::seconds;
    struct TimeCase {
        std::string_view text;
        // Empty for an exact timestamp as well as for text that is refused; `accepted` tells the
        // two apart.
        std::optional<seconds> ago;
        bool accepted;
    };
    // The relative form is a count, one unit letter and ` ago`, with nothing between count and
    // unit: `3h ago` is 3 * 3600 = 10800 seconds. The refused rows each break one part of a form,
    // except `99999999d ago`, which is well formed and refused for its size.
    const std::vector<TimeCase> cases = {
        {"3h ago", seconds(3 * 3600), true},
        {"238d ago", seconds(238 * 86400), true},
        {"0s ago", seconds(0), true},
        {"5m ago", seconds(300), true},
        {"2026-05-10T14:00:00Z", {}, true},
        {"3 h ago", {}, false},
        {"h ago", {}, false},
        {"3w ago", {}, false},
        {"-3h ago", {}, false},
        {"3h", {}, false},
        {"99999999d ago", {}, false},
        {"2026-05-10 14:00:00Z", {}, false},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const std::optional<FixtureTime> time = parse_fixture_time(c.text);
        // An assertion leaves the whole test function, so the rows after a failing one are not
        // checked.
        ASSERT_EQ(time.has_value(), c.accepted);
        if (time) {
            EXPECT_EQ(time->ago, c.ago);
        }
    }
    // A fixed start of the run, 2027-01-04 09:00 UTC, so `3h ago` gives 06:00 that day. An exact
    // timestamp comes back unchanged whatever the start is.
    const auto start =
        std::chrono::sys_days{std::chrono::year{2027} / 1 / 4} + std::chrono::hours(9);
    EXPECT_EQ(fixture_timestamp(*parse_fixture_time("3h ago"), start), "2027-01-04T06:00:00Z");
    EXPECT_EQ(fixture_timestamp(*parse_fixture_time("2026-05-10T14:00:00Z"), start),
              "2026-05-10T14:00:00Z");
}

TEST(ScenarioFile, JsonPathsReadKeysAndIndexes) {
    // The ordered type keeps keys as written, so the dumped text can be compared directly.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(
        R"({"kind":"pick","options":[{"label":"a"},{"label":"b","m":[[1,2]]}],"x.y":1})");
    struct PathCase {
        std::string_view path;
        bool valid;
        // A valid path that leads nowhere is not an error: the steps are parsed and the lookup
        // finds nothing.
        std::optional<std::string> found;  // the value's JSON, nothing when absent
    };
    // The empty path has no steps and gives the whole document. Lookups find nothing past the end
    // of an array (`options[2]`), for a key asked of a string (`kind.x`) or for a key asked of an
    // array (`options.label`). The invalid rows are faults of the path's own form, such as
    // `options[0]label` without its dot.
    const std::vector<PathCase> cases = {
        {"", true, document.dump()},
        {"kind", true, "\"pick\""},
        {"options[1].label", true, "\"b\""},
        {"options[1].m[0][1]", true, "2"},
        {"options[2].label", true, std::nullopt},
        {"kind.x", true, std::nullopt},
        {"missing", true, std::nullopt},
        {"options.label", true, std::nullopt},
        {"options[x]", false, {}},
        {"options[]", false, {}},
        {"options[0]label", false, {}},
        {".kind", false, {}},
        {"kind.", false, {}},
        {"a..b", false, {}},
        {"a]", false, {}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        const auto steps = parse_json_path(c.path);
        ASSERT_EQ(steps.has_value(), c.valid);
        // A refused path has no steps to follow, so the lookup is skipped.
        if (!steps) {
            continue;
        }
        const nlohmann::ordered_json* value = value_at(document, *steps);
        // value_at gives a null pointer when nothing is there, which is kept apart from a value by
        // the optional. Comparing dumps also checks the type: the string is "\"b\"" with its
        // quotes, the number is plain 2.
        EXPECT_EQ(value ? std::optional(value->dump()) : std::nullopt, c.found);
    }
}

}  // namespace
}  // namespace golden::scenario
