// A clash of names is found here rather than by the runner so that it can name the scenario
// file's own line and say which built-in test or file holds the name.
#include "scenario/scenario_registry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string_view>

namespace golden::scenario {

runner::TestEntry scenario_entry(const Scenario& scenario,
                                 const std::function<void(const Scenario&)>& run) {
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
    entry.body = runner::returning_unit([&scenario, run] { run(scenario); });
    return entry;
}

MergedRegistry merge_registry(runner::Registry built_in, const std::deque<Scenario>& scenarios,
                              const std::function<void(const Scenario&)>& run) {
    MergedRegistry merged;
    std::map<std::string_view, const Scenario*> by_name;
    for (const Scenario& scenario : scenarios) {
        const auto same = std::find_if(
            built_in.begin(), built_in.end(),
            [&](const runner::TestEntry& entry) { return entry.name == scenario.name; });
        if (same != built_in.end()) {
            merged.errors.push_back(
                {scenario.source_path, scenario.name_at,
                 fmt::format("the name `{}` is taken: the built-in test at {}:{}:{} has it",
                             scenario.name, same->source_path, same->start_line, same->start_col)});
            continue;
        }
        const auto [place, fresh] = by_name.emplace(scenario.name, &scenario);
        if (!fresh) {
            const Scenario& first = *place->second;
            merged.errors.push_back(
                {scenario.source_path, scenario.name_at,
                 fmt::format("the name `{}` is taken: the scenario at {}:{}:{} has it",
                             scenario.name, first.source_path, first.name_at.line,
                             first.name_at.column)});
        }
    }
    if (!merged.errors.empty()) {
        return merged;
    }
    merged.entries.assign(built_in.begin(), built_in.end());
    for (const Scenario& scenario : scenarios) {
        merged.entries.push_back(scenario_entry(scenario, run));
    }
    std::stable_sort(
        merged.entries.begin(), merged.entries.end(),
        [](const runner::TestEntry& a, const runner::TestEntry& b) { return a.name < b.name; });
    return merged;
}

}  // namespace golden::scenario
