// golden_live's registry as the runner gets it: the built-in tests and the tests of the scenario
// files, read once at the start of a run or a listing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "runner/test_entry.hpp"
#include "scenario/scenario.hpp"

namespace golden {

struct ProgramRegistry {
    runner::Registry registry;        // sorted by name; empty when `errors` is not
    std::vector<std::string> errors;  // "error: …" lines, each a fault that stops the program
};

// Read on first use: the scenario directory in use (GOLDEN_SCENARIOS, else the default one),
// every scenario file in it, and the merge with the built-in tests.
const ProgramRegistry& program_registry();

// The directory the scenario files and their own golden files are read from: GOLDEN_SCENARIOS
// made absolute, else the default (the project's tests/scenarios/live, or the installed one).
std::filesystem::path scenario_directory();

// The golden file a scenario's golden expectation compares with: `<name>.<kind>` in the golden
// directory when it names one, else `<stem>.<kind>` beside the scenario file.
std::filesystem::path scenario_golden_path(const scenario::Scenario& test,
                                           const scenario::GoldenFile& check);

// Every golden file the scenario files' expectations read (program_registry() first reads them);
// empty when they could not be read.
const std::vector<std::filesystem::path>& scenario_golden_files();

}  // namespace golden
