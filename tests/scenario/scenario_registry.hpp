// The registry golden_live hands to the runner: its built-in tests and one entry per scenario
// file, merged in name order, with a name that two of them share refused naming both places.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "runner/test_entry.hpp"
#include "scenario/scenario.hpp"
#include "scenario/scenario_file.hpp"

namespace golden::scenario {

struct MergedRegistry {
    std::vector<runner::TestEntry> entries;  // sorted by name; empty when `errors` is not
    std::vector<LoadError> errors;
};

// What runs a scenario's test.
using ScenarioBody = void (*)(const Scenario&);

// The entries point into `scenarios`, which must stay where it is for as long as they are used;
// each scenario's body is `run(scenario)`.
MergedRegistry merge_registry(runner::Registry built_in, const std::deque<Scenario>& scenarios,
                              ScenarioBody run);

// The entry of one scenario: its name's span in the file, an integration test.
runner::TestEntry scenario_entry(const Scenario& scenario, ScenarioBody run);

}  // namespace golden::scenario
