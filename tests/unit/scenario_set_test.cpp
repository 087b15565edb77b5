// Where scenario files are read from, what a directory of them gives, and how their tests join
// the built-in ones.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "scenario/scenario_registry.hpp"
#include "scenario/scenario_set.hpp"
#include "scratch_files.hpp"

namespace golden::scenario {
namespace {

namespace fs = std::filesystem;

// Follows scenarios from the environment variable to the merged list of tests: scenario_dir picks
// the directory, load_scenarios turns its files into scenarios and errors, and merge_registry
// joins the scenarios with the built-in tests. Directory choice and merging are tested on values
// made in memory, loading on real files below a TempRoot. Faults are collected as LoadErrors and
// compared as printed lines through lines_of. The text here is a valid scenario without a `name`,
// so a file holding it is named after its stem.
constexpr std::string_view kGoodScenario = "args = [\"list\"]\n[[expect]]\nexit_code = 0\n";

// Stands in for the real environment, so no test has to change the process's own. The returned
// function owns the map, and a missing name gives nothing, which is distinct from a variable set
// to an empty string.
EnvLookup env_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        const auto found = values.find(std::string(name));
        return found == values.end() ? std::nullopt : std::optional(found->second);
    };
}

std::vector<std::string> lines_of(const std::vector<LoadError>& errors) {
    std::vector<std::string> lines;
    for (const LoadError& error : errors) {
        lines.push_back(error.line());
    }
    return lines;
}

// GOLDEN_SCENARIOS's documented edges: unset and empty read the default directory, a relative
// one is taken from the working directory, an absolute one as it is.
TEST(ScenarioSet, TheVariableChoosesTheDirectory) {
    // These directories need not exist: choosing one is a matter of the paths' text alone.
    const fs::path cwd = fs::path("/work/here");
    const fs::path fallback = fs::path("/project/tests/scenarios/live");
    struct DirCase {
        std::optional<std::string> value;
        fs::path dir;
        bool chosen;
    };
    // `../mine/./x` taken from `/work/here` becomes `/work/mine/x`, with the dots resolved.
    const std::vector<DirCase> cases = {
        {std::nullopt, fallback, false},
        {"", fallback, false},
        {"mine", cwd / "mine", true},
        {"../mine/./x", fs::path("/work/mine/x"), true},
        {fs::path("/elsewhere/s").string(), fs::path("/elsewhere/s"), true},
    };
    for (const DirCase& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        std::map<std::string, std::string> values;
        // An unset variable is left out of the map altogether, so that it differs from the row
        // with an empty value.
        if (c.value) {
            values[std::string(kScenariosVariable)] = *c.value;
        }
        const ScenarioDir where = scenario_dir(env_of(values), cwd, fallback);
        // Only the expected side is normalized here, so scenario_dir itself has to return a
        // normalized path.
        EXPECT_EQ(where.dir, c.dir.lexically_normal());
        EXPECT_EQ(where.chosen_as.has_value(), c.chosen);
    }
}

TEST(ScenarioSet, ADefaultDirectoryMayBeMissingOrEmptyButAChosenOneMayNot) {
    const TempRoot root;
    const fs::path missing = root.path() / "missing";
    // `missing` is never created; the other two paths are.
    const fs::path empty = root.path() / "empty";
    const fs::path file = root.path() / "file.toml";
    make_dir(empty);
    // A directory counts as empty when it holds no `.toml` file, whatever else is in it.
    write_all(empty / "notes.txt", "not a scenario");
    write_all(file, std::string(kGoodScenario));
    // Without a `chosen_as` the directory is the default one, and neither its absence nor its
    // emptiness is an error.
    EXPECT_TRUE(load_scenarios({missing, std::nullopt}, root.path()).errors.empty());
    EXPECT_TRUE(load_scenarios({empty, std::nullopt}, root.path()).scenarios.empty());
    EXPECT_TRUE(load_scenarios({empty, std::nullopt}, root.path()).errors.empty());
    struct ChosenCase {
        fs::path dir;
        std::string what;
    };
    for (const ChosenCase& c : std::vector<ChosenCase>{{missing, "does not exist"},
                                                       {empty, "holds no scenario file (*.toml)"},
                                                       {file, "is not a directory"}}) {
        SCOPED_TRACE(c.what);
        // `x` plays the variable's value as the user wrote it. The error shows it beside the
        // directory it led to, which helps when a relative value ended up somewhere unexpected.
        const LoadedScenarios loaded = load_scenarios({c.dir, "x"}, root.path());
        EXPECT_EQ(lines_of(loaded.errors),
                  std::vector<std::string>{
                      fmt::format("error: GOLDEN_SCENARIOS is `x`: the scenario directory {} {}.",
                                  c.dir.string(), c.what)});
    }
}

TEST(ScenarioSet, ReadsTheTomlFilesInNameOrderAndReportsEveryFaultOfEach) {
    const TempRoot root;
    const fs::path dir = root.path() / "tests" / "scenarios";
    make_dir(root.path() / "tests");
    make_dir(dir);
    write_all(dir / "b.toml", std::string(kGoodScenario));
    // The order is that of the file names, not of the scenario names: `z_first` still comes first
    // because it is in `a.toml`.
    write_all(dir / "a.toml", "name = \"z_first\"\n" + std::string(kGoodScenario));
    // None of the next three is read: `c.toml.orig` ends in `.orig`, `c.json` in another
    // extension, and `d.toml` is a directory.
    write_all(dir / "c.toml.orig", "not read");
    write_all(dir / "c.json", "{}");
    make_dir(dir / "d.toml");
    const LoadedScenarios good = load_scenarios({dir, "tests/scenarios"}, root.path());
    EXPECT_TRUE(good.errors.empty());
    ASSERT_EQ(good.scenarios.size(), 2u);
    EXPECT_EQ(good.scenarios[0].name, "z_first");
    EXPECT_EQ(good.scenarios[0].source_path, "tests/scenarios/a.toml");
    EXPECT_EQ(good.scenarios[1].name, "b");
    // The scenario keeps two paths: the one relative to the project for reports, and the full one
    // to locate the file.
    EXPECT_EQ(fs::path(good.scenarios[1].located_file), (dir / "b.toml").lexically_normal());

    // One file with two faults and one that is not TOML at all, to show that reading goes on after
    // a fault, within a file and across files.
    write_all(dir / "e.toml", "args = 1\nx = 2\n");
    write_all(dir / "f.toml", "args = [\n");
    const LoadedScenarios bad = load_scenarios({dir, "tests/scenarios"}, root.path());
    // The two good files are still loaded beside the bad ones.
    EXPECT_EQ(bad.scenarios.size(), 2u);
    EXPECT_EQ(lines_of(bad.errors),
              (std::vector<std::string>{
                  "error: tests/scenarios/e.toml:1:8: `args` should be an array of strings, is an "
                  "integer",
                  "error: tests/scenarios/e.toml:2:1: unknown key `x`",
                  "error: tests/scenarios/f.toml:1:10: not a valid TOML file: Error while parsing "
                  "array: encountered end-of-file"}));
}

// Enough files to be read on several threads: the order of scenarios and faults stays the files'.
TEST(ScenarioSet, ManyFilesKeepTheirOrder) {
    const TempRoot root;
    const fs::path dir = root.path() / "many";
    make_dir(dir);
    // Three digits make name order equal number order. The files 7, 107 and 207 are faulty, which
    // leaves 297 good ones. substr(16) cuts off the first line, `args = ["list"]` with its
    // newline, so that the faulty `args = 1` takes its place.
    for (int i = 0; i < 300; ++i) {
        write_all(dir / fmt::format("s{:03}.toml", i),
                  i % 100 == 7 ? std::string("args = 1\n") + std::string(kGoodScenario).substr(16)
                               : std::string(kGoodScenario));
    }
    const LoadedScenarios loaded = load_scenarios({dir, "many"}, root.path());
    ASSERT_EQ(loaded.scenarios.size(), 297u);
    EXPECT_EQ(loaded.scenarios.front().name, "s000");
    // The faulty `s007` leaves no gap, so index 7 holds `s008`.
    EXPECT_EQ(loaded.scenarios[7].name, "s008");
    EXPECT_EQ(loaded.scenarios.back().name, "s299");
    EXPECT_EQ(
        lines_of(loaded.errors),
        (std::vector<std::string>{
            "error: many/s007.toml:1:8: `args` should be an array of strings, is an integer",
            "error: many/s107.toml:1:8: `args` should be an array of strings, is an integer",
            "error: many/s207.toml:1:8: `args` should be an array of strings, is an integer"}));
}

TEST(ScenarioSet, FilesOutsideTheProjectAreNamedByTheirWholePath) {
    EXPECT_EQ(report_path("/p/examples/s/a.toml", "/p"), "examples/s/a.toml");
    // Shown with the system's one separator.
    EXPECT_EQ(report_path("/q/a.toml", "/p"), platform::path_to_utf8("/q/a.toml"));
    // `/p2` begins with the text `/p` but is another directory, so the path is not shortened.
    EXPECT_EQ(report_path("/p2/a.toml", "/p"), platform::path_to_utf8("/p2/a.toml"));
}

// Builds a scenario without parsing, with just its name, paths and position. Column 9 is where a
// name starts in `name = "...`.
Scenario named(std::string name, std::string source_path, std::uint32_t line) {
    Scenario test;
    test.name = std::move(name);
    test.source_path = std::move(source_path);
    test.located_file = "/p/" + test.source_path;
    test.name_at = {line, 9};
    // Reads the size from `test.name`, because the parameter has been moved from by now. The end
    // is exclusive: `a_file` has 6 characters and ends at 15.
    test.name_end_column = 9 + static_cast<std::uint32_t>(test.name.size());
    return test;
}

TEST(ScenarioSet, ScenarioTestsJoinTheBuiltInOnesInNameOrder) {
    std::vector<runner::TestEntry> built_in(2);
    built_in[0].name = "b_built_in";
    built_in[1].name = "d_built_in";
    // Given out of name order, so the merge has to sort them in between the built-in tests.
    const std::deque<Scenario> scenarios = {named("c_file", "s/c.toml", 1),
                                            named("a_file", "s/a.toml", 2)};
    // Static, so that the lambda below can reach it without a capture.
    static std::vector<std::string> ran;
    const MergedRegistry merged =
        merge_registry(built_in, scenarios, [](const Scenario& test) { ran.push_back(test.name); });
    EXPECT_TRUE(merged.errors.empty());
    std::vector<std::string_view> names;
    for (const runner::TestEntry& entry : merged.entries) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string_view>{"a_file", "b_built_in", "c_file", "d_built_in"}));
    const runner::TestEntry& entry = merged.entries[0];
    EXPECT_EQ(entry.source_path, "s/a.toml");
    EXPECT_EQ(entry.declared_file, "/p/s/a.toml");
    EXPECT_EQ(entry.start_line, 2u);
    EXPECT_EQ(entry.start_col, 9u);
    EXPECT_EQ(entry.end_col, 15u);
    EXPECT_EQ(entry.kind, runner::TestKind::integration);
    // Calling the entry's body passes its own scenario to the function given to merge_registry,
    // and returns 0 when that function returns normally.
    EXPECT_EQ(entry.body(), 0);
    // Just the one name: merging runs no scenario by itself.
    EXPECT_EQ(ran, std::vector<std::string>{"a_file"});
}

TEST(ScenarioSet, ASharedNameIsRefusedNamingBothPlaces) {
    std::vector<runner::TestEntry> built_in(1);
    built_in[0].name = "golden_list_empty";
    // The backslash is deliberate input: the error repeats a built-in test's path as it was
    // recorded.
    built_in[0].source_path = "tests\\golden_live.cpp";
    built_in[0].start_line = 210;
    built_in[0].start_col = 13;
    const std::deque<Scenario> scenarios = {named("golden_list_empty", "s/a.toml", 1),
                                            named("twice", "s/b.toml", 3),
                                            named("twice", "s/c.toml", 4)};
    const MergedRegistry merged = merge_registry(built_in, scenarios, [](const Scenario&) {});
    // A single clash empties the whole list, so no test can run under an ambiguous name.
    EXPECT_TRUE(merged.entries.empty());
    // A clash is reported at the later scenario and points to the holder of the name: `twice` in
    // `s/c.toml` is refused, the one in `s/b.toml` is not.
    EXPECT_EQ(lines_of(merged.errors),
              (std::vector<std::string>{
                  "error: s/a.toml:1:9: the name `golden_list_empty` is taken: the built-in test "
                  "at tests\\golden_live.cpp:210:13 has it",
                  "error: s/c.toml:4:9: the name `twice` is taken: the scenario at s/b.toml:3:9 "
                  "has it"}));
}

}  // namespace
}  // namespace golden::scenario
