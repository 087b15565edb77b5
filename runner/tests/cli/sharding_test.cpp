// The shard variables, read strictly, and the part of a selection that each shard keeps.
#include "cli/sharding.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/selection.hpp"
#include "cli/test_engine.hpp"
#include "core/fatal_error.hpp"
#include "platform/temp_dir.hpp"

namespace runner {
namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

EnvLookup lookup(const Vars& vars) {
    // Captures a copy of the map, so the returned function does not depend on the caller's
    // variables staying alive. The transparent comparison of Vars lets it search by string_view.
    return [vars](std::string_view name) -> std::optional<std::string> {
        if (const auto it = vars.find(name); it != vars.end()) {
            return it->second;
        }
        return std::nullopt;
    };
}

// A row with neither a shard nor an error expects the run to go on unsharded.
struct ShardCase {
    Vars vars;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> shard;  // total, index
    std::string error;                                             // when it stops the run
};

TEST(ReadShard, AcceptsTheProtocolAndStopsOnBadValues) {
    // The rows cover both ends of the index: with a total of 3, index 2 is the last one accepted
    // and 3 is refused. An empty total is an error, unlike an unset one.
    const std::vector<ShardCase> cases = {
        {{}, std::nullopt, ""},
        {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "0"}}, std::pair{3, 0}, ""},
        {{{"TEST_TOTAL_SHARDS", "+3"}, {"TEST_SHARD_INDEX", "2"}}, std::pair{3, 2}, ""},
        {{{"TEST_TOTAL_SHARDS", "1"}, {"TEST_SHARD_INDEX", "0"}}, std::pair{1, 0}, ""},
        // Not valid text counts as not set, for both together.
        {{{"TEST_TOTAL_SHARDS", "\xff"}, {"TEST_SHARD_INDEX", "\xfe"}}, std::nullopt, ""},
        {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
         std::nullopt,
         "TEST_SHARD_INDEX is `3`, should be less than TEST_TOTAL_SHARDS (`3`)."},
        {{{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
         std::nullopt,
         "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
        {{{"TEST_TOTAL_SHARDS", "three"}, {"TEST_SHARD_INDEX", "0"}},
         std::nullopt,
         "TEST_TOTAL_SHARDS is `three`, should be a positive integer."},
        {{{"TEST_TOTAL_SHARDS", ""}, {"TEST_SHARD_INDEX", "0"}},
         std::nullopt,
         "TEST_TOTAL_SHARDS is ``, should be a positive integer."},
        {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "-1"}},
         std::nullopt,
         "TEST_SHARD_INDEX is `-1`, should be a number."},
        {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", " 1"}},
         std::nullopt,
         "TEST_SHARD_INDEX is ` 1`, should be a number."},
        {{{"TEST_TOTAL_SHARDS", "3"}},
         std::nullopt,
         "TEST_TOTAL_SHARDS is `3`, but TEST_SHARD_INDEX is not set."},
        {{{"TEST_SHARD_INDEX", "1"}},
         std::nullopt,
         "TEST_SHARD_INDEX is `1`, but TEST_TOTAL_SHARDS is not set."},
    };
    for (const ShardCase& c : cases) {
        // Rows have no label, so the variables themselves identify a failing one.
        SCOPED_TRACE(testing::PrintToString(c.vars));
        if (!c.error.empty()) {
            try {
                read_shard(lookup(c.vars));
                // Reached only when read_shard returned, which is a failure for a row with an
                // error.
                ADD_FAILURE() << "expected the run to stop";
            } catch (const FatalError& error) {
                EXPECT_EQ(std::string(error.what()), c.error);
            }
            // The checks below are for rows that expect a result.
            continue;
        }
        const std::optional<Shard> shard = read_shard(lookup(c.vars));
        // An assertion rather than an expectation, because the lines below dereference the
        // expected pair whenever the result has a value. A mismatch ends the test, and the
        // remaining rows do not run.
        ASSERT_EQ(shard.has_value(), c.shard.has_value());
        if (shard) {
            EXPECT_EQ(shard->total, c.shard->first);
            EXPECT_EQ(shard->index, c.shard->second);
        }
    }
}

TestEntry entry(std::string_view name) {
    TestEntry e;
    e.name = name;
    e.body = [] { return 0; };
    return e;
}

// Copies the names into strings, in the selection's order, so that a comparison checks the order
// as well as the content.
std::vector<std::string> names_of(const std::vector<TestEntry>& selection) {
    std::vector<std::string> names;
    for (const TestEntry& e : selection) {
        names.emplace_back(e.name);
    }
    return names;
}

// Positions count within the selection, after the filters: the shards of a filtered run split
// that run's tests, not the registry's.
TEST(KeepShard, SplitsTheSelectionIntoDisjointPartsInRegistryOrder) {
    // The two "a" entries shift the registry positions of the others. Were positions counted in
    // the registry, b1 would be at 2 and fall to shard 2 instead of shard 0.
    const std::vector<TestEntry> registry = {entry("a1"), entry("a2"), entry("b1"), entry("b2"),
                                             entry("b3"), entry("b4"), entry("b5")};
    RunOptions options;
    options.filters = {"b"};
    // Each test goes to its position modulo 3: b1 to b5 stand at 0 to 4, so shard 0 has b1 and b4,
    // shard 1 has b2 and b5, and shard 2 has b3.
    const std::vector<std::vector<std::string>> expected = {{"b1", "b4"}, {"b2", "b5"}, {"b3"}};
    // A multiset keeps repeats, so a test held by two shards would show up in the final comparison
    // just as a lost one would.
    std::multiset<std::string> seen;
    for (std::uint64_t index = 0; index < 3; ++index) {
        options.shard = Shard{3, index};
        const std::vector<std::string> names = names_of(select_tests(registry, options));
        EXPECT_EQ(names, expected[index]) << "shard " << index;
        seen.insert(names.begin(), names.end());
    }
    EXPECT_EQ(seen, (std::multiset<std::string>{"b1", "b2", "b3", "b4", "b5"}));

    // Five tests fill positions 0 to 4, and index 9 gets none of them.
    options.shard = Shard{10, 9};  // more shards than tests: some are empty
    EXPECT_TRUE(select_tests(registry, options).empty());
}

TEST(EngineFilters, AreTheCommaSeparatedWordsOfTheVariable) {
    struct Row {
        const char* label;
        std::optional<std::string> value;
        std::vector<std::string> words;
    };
    const Row rows[] = {
        {"unset", std::nullopt, {}},
        {"empty", "", {}},
        {"one word", "golden_list", {"golden_list"}},
        {"several, empty ones left out", ",fork,,pick_spec,", {"fork", "pick_spec"}},
        {"not valid text", std::string("a\xff"), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Vars vars;
        // A row without a value leaves the variable unset, which is a different input from the
        // empty string of the next row, though both give no words.
        if (row.value) {
            vars.emplace("TESTBRIDGE_TEST_ONLY", *row.value);
        }
        EXPECT_EQ(read_engine_filters(lookup(vars)), row.words);
    }
}

// The engine's words narrow what the command line selects, under the same --exact rule.
TEST(EngineFilters, NarrowTheCommandLinesSelection) {
    const std::vector<TestEntry> registry = {entry("fork_a"), entry("fork_b"), entry("list_a"),
                                             entry("list_b")};
    RunOptions options;
    // With no command-line filters the engine's words select alone, and "_a" matches as part of a
    // name.
    options.engine_filters = {"_a"};
    EXPECT_EQ(names_of(select_tests(registry, options)),
              (std::vector<std::string>{"fork_a", "list_a"}));
    // Both lists must now match: "fork" allows fork_a and fork_b, and "_a" leaves fork_a.
    options.filters = {"fork"};
    EXPECT_EQ(names_of(select_tests(registry, options)), std::vector<std::string>{"fork_a"});
    options.exact = true;
    // Under exact matching the command line selects two whole names and the engine's word keeps
    // one of them. A union of the lists would return fork_a too.
    options.filters = {"fork_a", "list_b"};
    options.engine_filters = {"list_b"};
    EXPECT_EQ(names_of(select_tests(registry, options)), std::vector<std::string>{"list_b"});
}

}  // namespace
}  // namespace runner
