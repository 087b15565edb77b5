// Selection over a small synthetic registry: filters, skip words, exact, ignored modes.
#include "cli/selection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runner {
namespace {

// Runs `select_tests` over a fixed registry of six entries and compares the names, and in some
// tests the ignore flags and bodies, of what comes back. Small helpers build the options:
// `options` sets the filters, skip words and exactness, and the other two take such a value and
// return it with one more setting, so calls can be nested. The registry is shared and constant,
// while each case carries its own options. Order matters in the comparisons, so a selection with
// the right names in the wrong order fails.
TestEntry entry(std::string_view name, bool ignore = false,
                ExpectedFailure::Mode mode = ExpectedFailure::Mode::none) {
    TestEntry e;
    e.name = name;
    e.ignore = ignore;
    e.expected_failure.mode = mode;
    e.body = [] { return 0; };
    return e;
}

// Sorted by name, as a registry is.
const std::vector<TestEntry> kRegistry = {
    entry("alpha_one"),
    entry("alpha_two", false, ExpectedFailure::Mode::expected),
    entry("beta-dash"),
    entry("beta_ignored", true),
    entry("gamma"),
    entry("gamma_fails_with_message", true, ExpectedFailure::Mode::expected_with_message),
};

using Names = std::vector<std::string>;

// Copies the names into strings, so the result stays valid after the temporary selection passed in
// by the tests is gone.
Names names_of(const std::vector<TestEntry>& selection) {
    Names names;
    for (const TestEntry& e : selection) {
        names.emplace_back(e.name);
    }
    return names;
}

struct SelectionCase {
    std::string description;
    RunOptions options;
    Names expected;
};

// The one `exact` flag covers both lists: filters and skip words are either all compared whole or
// all searched for as substrings.
RunOptions options(Names filters, Names skip = {}, bool exact = false) {
    RunOptions o;
    o.filters = std::move(filters);
    o.skip = std::move(skip);
    o.exact = exact;
    return o;
}

// The options come in by value, so the caller's object is unchanged and a temporary can be passed
// straight through.
RunOptions with_mode(RunOptions o, IgnoredMode mode) {
    o.ignored_mode = mode;
    return o;
}

RunOptions excluding_expected_failures(RunOptions o) {
    o.exclude_expected_failures = true;
    return o;
}

TEST(SelectionTest, ChoosesEntriesInRegistryOrder) {
    const Names all = {"alpha_one",    "alpha_two", "beta-dash",
                       "beta_ignored", "gamma",     "gamma_fails_with_message"};
    // In "filter then skip", "a" matches all six names, then "two" removes `alpha_two` and "fails"
    // removes `gamma_fails_with_message`, leaving four. With exact matching, skipping "gamma" and
    // "alpha" removes just `gamma`, since no entry is named `alpha`. Excluding expected failures
    // drops both modes, with and without a message.
    const std::vector<SelectionCase> cases = {
        {"no options select everything", options({}), all},
        {"substring filter", options({"alpha"}), {"alpha_one", "alpha_two"}},
        {"filters keep registry order, not filter order",
         options({"gamma", "alpha_o"}),
         {"alpha_one", "gamma", "gamma_fails_with_message"}},
        {"filter is case-sensitive", options({"ALPHA"}), {}},
        {"empty filter matches every name", options({""}), all},
        {"a single dash matches names with a dash", options({"-"}), {"beta-dash"}},
        {"exact filter must equal the name", options({"alpha"}, {}, true), {}},
        {"exact filter selects one", options({"alpha_one"}, {}, true), {"alpha_one"}},
        {"skip by substring",
         options({}, {"beta"}),
         {"alpha_one", "alpha_two", "gamma", "gamma_fails_with_message"}},
        {"filter then skip",
         options({"a"}, {"two", "fails"}),
         {"alpha_one", "beta-dash", "beta_ignored", "gamma"}},
        {"skip exact leaves longer names", options({"gamma"}, {"gamma"}, true), {}},
        {"skip exact only removes equal names",
         options({}, {"gamma", "alpha"}, true),
         {"alpha_one", "alpha_two", "beta-dash", "beta_ignored", "gamma_fails_with_message"}},
        {"exclude expected failures",
         excluding_expected_failures(options({})),
         {"alpha_one", "beta-dash", "beta_ignored", "gamma"}},
        {"ignored only",
         with_mode(options({}), IgnoredMode::only),
         {"beta_ignored", "gamma_fails_with_message"}},
        {"ignored only after filter",
         with_mode(options({"beta"}), IgnoredMode::only),
         {"beta_ignored"}},
        {"ignored only after excluding expected failures",
         with_mode(excluding_expected_failures(options({})), IgnoredMode::only),
         {"beta_ignored"}},
        {"include ignored keeps everything", with_mode(options({}), IgnoredMode::include), all},
    };
    for (const SelectionCase& c : cases) {
        // Names the case in a failure, since all of them share one assertion.
        SCOPED_TRACE(c.description);
        EXPECT_EQ(names_of(select_tests(kRegistry, c.options)), c.expected);
    }
}

TEST(SelectionTest, IgnoredModesDecideWhetherCopiesStayIgnored) {
    const auto ignored_names = [](const std::vector<TestEntry>& selection) {
        Names names;
        for (const TestEntry& e : selection) {
            // Looks at the flag on the returned copies, not at whether the registry marks the test
            // as ignored.
            if (e.ignore) {
                names.emplace_back(e.name);
            }
        }
        return names;
    };
    // With the default mode, ignored entries are still selected and keep their flag, so being
    // selected does not mean a test is to run.
    EXPECT_EQ(ignored_names(select_tests(kRegistry, options({}))),
              (Names{"beta_ignored", "gamma_fails_with_message"}));
    // Both other modes clear the flag on what they return. They differ in which entries they keep:
    // `include` returns all six here, `only` returns the two that were marked.
    EXPECT_TRUE(ignored_names(select_tests(kRegistry, with_mode(options({}), IgnoredMode::include)))
                    .empty());
    EXPECT_TRUE(
        ignored_names(select_tests(kRegistry, with_mode(options({}), IgnoredMode::only))).empty());
    // The registry itself is never changed.
    EXPECT_TRUE(kRegistry[3].ignore);
}

TEST(SelectionTest, CopiesKeepTheirBodies) {
    // Exact matching is needed for a single result, because "gamma" is also a substring of
    // `gamma_fails_with_message`.
    const std::vector<TestEntry> selection = select_tests(kRegistry, options({"gamma"}, {}, true));
    ASSERT_EQ(selection.size(), 1u);
    // Stops the test before an empty body could be called on the next line.
    ASSERT_TRUE(selection[0].body);
    EXPECT_EQ(selection[0].body(), 0);
}

}  // namespace
}  // namespace runner
