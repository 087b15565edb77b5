// The scenario files golden_live reads at the start of a run or a listing: those of the default
// directory, or of the one GOLDEN_SCENARIOS names, each parsed whole.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "scenario/scenario.hpp"
#include "scenario/scenario_file.hpp"

namespace golden::scenario {

inline constexpr std::string_view kScenariosVariable = "GOLDEN_SCENARIOS";

// Where the scenarios are read from. A directory that GOLDEN_SCENARIOS names must exist and hold
// scenario files; the default one may be missing (no scenarios) or empty.
struct ScenarioDir {
    std::filesystem::path dir;             // absolute
    std::optional<std::string> chosen_as;  // GOLDEN_SCENARIOS's value, when it chose the directory
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
// GOLDEN_SCENARIOS when set and not empty (a relative one against `current_dir`), else
// `default_dir`.
ScenarioDir scenario_dir(const EnvLookup& env, const std::filesystem::path& current_dir,
                         const std::filesystem::path& default_dir);

struct LoadedScenarios {
    std::vector<Scenario> scenarios;  // in file name order
    std::vector<LoadError> errors;    // every fault of every file, in file name order
};

// Every `*.toml` file directly in `where.dir` (files of other extensions are ignored), named in
// reports by their path relative to `project_root` when they are inside it.
LoadedScenarios load_scenarios(const ScenarioDir& where, const std::filesystem::path& project_root);

// How reports name `file`: relative to `project_root` with '/' when inside it, else as is.
std::string report_path(const std::filesystem::path& file,
                        const std::filesystem::path& project_root);

}  // namespace golden::scenario
