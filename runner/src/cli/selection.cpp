// Filters, the test engine's filters, skip words, expected-failure exclusion, the ignored modes and
// the shard, applied in that order.
#include "cli/selection.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "cli/sharding.hpp"

namespace runner {

namespace {

// An exact word must equal the whole name; otherwise it may occur anywhere in it, so "io" matches
// "radio" unless exact is set. An empty list matches nothing, which is why the two filter lists
// are tested for emptiness first and the skip list is not.
bool matches_any(const std::vector<std::string>& words, std::string_view name, bool exact) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
        return exact ? name == word : name.find(word) != std::string_view::npos;
    });
}

}  // namespace

std::vector<TestEntry> select_tests(Registry registry, const RunOptions& options) {
    std::vector<TestEntry> selection;
    for (const TestEntry& entry : registry) {
        if (!options.filters.empty() && !matches_any(options.filters, entry.name, options.exact)) {
            continue;
        }
        // A name has to pass both lists when both are given; neither widens the other.
        if (!options.engine_filters.empty() &&
            !matches_any(options.engine_filters, entry.name, options.exact)) {
            continue;
        }
        if (matches_any(options.skip, entry.name, options.exact)) {
            continue;
        }
        if (options.exclude_expected_failures &&
            entry.expected_failure.mode != ExpectedFailure::Mode::none) {
            continue;
        }
        if (options.ignored_mode == IgnoredMode::only && !entry.ignore) {
            continue;
        }
        TestEntry& chosen = selection.emplace_back(entry);
        if (options.ignored_mode != IgnoredMode::normal) {
            chosen.ignore = false;
        }
    }
    // Must stay last: keep_shard counts positions in the filtered list, so shards split it without
    // overlap only if they all select alike.
    if (options.shard) {
        keep_shard(selection, *options.shard);
    }
    return selection;
}

}  // namespace runner
