// The scenarios are kept for the whole process: the registry's entries point into them.
#include "scenario/scenario_tests.hpp"

#include <fmt/format.h>

#include <deque>
#include <system_error>

#include "golden_live.hpp"
#include "install_layout.hpp"
#include "locations.hpp"
#include "platform/environment.hpp"
#include "scenario/scenario_registry.hpp"
#include "scenario/scenario_set.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

scenario::ScenarioDir chosen_dir() {
    // The working directory only resolves a chosen directory: every start reads this.
    const std::optional<std::string> chosen = platform::get_env(scenario::kScenariosVariable);
    std::error_code error;
    const fs::path current = chosen && !chosen->empty() ? fs::current_path(error) : fs::path();
    const std::optional<fs::path> bin_dir = installed_bin_dir();
    const fs::path default_dir = bin_dir ? installed_scenario_dir(*bin_dir)
                                         : project_root() / "tests" / "scenarios" / "live";
    return scenario::scenario_dir(&platform::get_env, current, default_dir);
}

std::vector<fs::path>& golden_files_of_scenarios() {
    static auto& files = *new std::vector<fs::path>;
    return files;
}

}  // namespace

fs::path scenario_directory() {
    return chosen_dir().dir;
}

fs::path scenario_golden_path(const scenario::Scenario& test, const scenario::GoldenFile& check) {
    if (check.name) {
        return golden_dir() /
               fmt::format("{}.{}", *check.name, scenario::golden_extension(check.kind));
    }
    return scenario::beside_golden_file(test, check.kind);
}

const std::vector<fs::path>& scenario_golden_files() {
    program_registry();
    return golden_files_of_scenarios();
}

const ProgramRegistry& program_registry() {
    static const ProgramRegistry made = [] {
        ProgramRegistry program;
        scenario::LoadedScenarios loaded = scenario::load_scenarios(chosen_dir(), project_root());
        for (const scenario::LoadError& error : loaded.errors) {
            program.errors.push_back(error.line());
        }
        if (!program.errors.empty()) {
            return program;
        }
        if (loaded.scenarios.empty()) {
            program.registry = registry();
            return program;
        }
        // Never destroyed: the process ends with them in use, and freeing a thousand scenarios
        // at its end would only slow that end. Made only here: a start without scenario files
        // has no use for them.
        static auto& scenarios = *new std::deque<scenario::Scenario>;
        static auto& entries = *new std::vector<runner::TestEntry>;
        scenarios.assign(std::make_move_iterator(loaded.scenarios.begin()),
                         std::make_move_iterator(loaded.scenarios.end()));
        scenario::MergedRegistry merged =
            scenario::merge_registry(registry(), scenarios, &run_scenario);
        for (const scenario::LoadError& error : merged.errors) {
            program.errors.push_back(error.line());
        }
        entries = std::move(merged.entries);
        program.registry = entries;
        for (const scenario::Scenario& test : scenarios) {
            for (const scenario::Expectation& expectation : test.expectations) {
                if (const auto* check = std::get_if<scenario::GoldenFile>(&expectation.check)) {
                    golden_files_of_scenarios().push_back(scenario_golden_path(test, *check));
                }
            }
        }
        return program;
    }();
    return made;
}

}  // namespace golden
