// A clash of names is found here rather than by the runner so that it can name the scenario
// file's own line and say which built-in test or file holds the name.
#include "scenario/scenario_registry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace golden::scenario {

runner::TestEntry scenario_entry(const Scenario& scenario, ScenarioBody run) {
    runner::TestEntry entry;
    entry.name = scenario.name;
    entry.source_path = scenario.source_path;
    entry.start_line = scenario.name_at.line;
    entry.start_col = scenario.name_at.column;
    entry.end_line = scenario.name_at.line;
    entry.end_col = scenario.name_end_column;
    entry.kind = runner::TestKind::integration;
    // A failure raised by shared code is reported at that code, not at the scenario's lines.
    entry.declared_file = scenario.located_file;
    entry.body = runner::returning_unit([test = &scenario, run] { run(*test); });
    return entry;
}

MergedRegistry merge_registry(runner::Registry built_in, const std::deque<Scenario>& scenarios,
                              ScenarioBody run) {
    MergedRegistry merged;
    // By name, each name's files in their order, so that a clash names the first file.
    std::vector<const Scenario*> sorted;
    sorted.reserve(scenarios.size());
    for (const Scenario& scenario : scenarios) {
        sorted.push_back(&scenario);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Scenario* a, const Scenario* b) { return a->name < b->name; });
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Scenario& scenario = *sorted[i];
        const auto same = std::lower_bound(built_in.begin(), built_in.end(), scenario.name,
                                           [](const runner::TestEntry& entry,
                                              std::string_view name) { return entry.name < name; });
        if (same != built_in.end() && same->name == scenario.name) {
            merged.errors.push_back(
                {scenario.source_path, scenario.name_at,
                 fmt::format("the name `{}` is taken: the built-in test at {}:{}:{} has it",
                             scenario.name, same->source_path, same->start_line, same->start_col)});
        } else if (i > 0 && sorted[i - 1]->name == scenario.name) {
            std::size_t first = i - 1;
            while (first > 0 && sorted[first - 1]->name == scenario.name) {
                --first;
            }
            const Scenario& earlier = *sorted[first];
            merged.errors.push_back(
                {scenario.source_path, scenario.name_at,
                 fmt::format("the name `{}` is taken: the scenario at {}:{}:{} has it",
                             scenario.name, earlier.source_path, earlier.name_at.line,
                             earlier.name_at.column)});
        }
    }
    if (!merged.errors.empty()) {
        // In the order of the files, as their faults are.
        std::stable_sort(merged.errors.begin(), merged.errors.end(),
                         [](const LoadError& a, const LoadError& b) { return a.file < b.file; });
        return merged;
    }
    // Both are sorted by name: merged in one pass.
    merged.entries.reserve(built_in.size() + sorted.size());
    auto next_built_in = built_in.begin();
    for (const Scenario* scenario : sorted) {
        while (next_built_in != built_in.end() && next_built_in->name < scenario->name) {
            merged.entries.push_back(*next_built_in++);
        }
        merged.entries.push_back(scenario_entry(*scenario, run));
    }
    merged.entries.insert(merged.entries.end(), next_built_in, built_in.end());
    return merged;
}

}  // namespace golden::scenario
