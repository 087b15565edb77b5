// Entry point of golden_live: hands the arguments and the test registry to the runner.
#include <optional>
#include <string>

#include "golden_live.hpp"
#include "golden_settings.hpp"
#include "golden_update.hpp"
#include "locations.hpp"
#include "platform/environment.hpp"
#include "runner/main.hpp"
#include "scenario/scenario_tests.hpp"

namespace {

// Run at the start of a run (not of a listing): the settings' error stops it; a missing default
// tool is said once, naming the places looked in, before every test fails at its run.
std::optional<std::string> check_start() {
    if (std::optional<std::string> error = golden::check_golden_settings()) {
        return error;
    }
    if (const std::optional<std::string> warning = golden::missing_default_tool_warning()) {
        platform::write_to_standard_error(*warning);
    }
    return std::nullopt;
}

// Only after a run: a listing, the help, or a run stopped at its start updated nothing and
// says nothing.
void end_run() {
    if (golden::golden_settings().update) {
        golden::print_update_summary();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A bad scenario file stops a listing as well as a run, before any test starts.
    const golden::ProgramRegistry& tests = golden::program_registry();
    if (!tests.errors.empty()) {
        for (const std::string& error : tests.errors) {
            platform::write_to_standard_error(error + "\n");
        }
        return 101;
    }
    runner::Program program{.registry = tests.registry,
                            .env_prefix = "GOLDEN_",
                            .number_settings = {{golden::kToolTimeoutVariable, 1}},
                            .check_settings = &check_start,
                            .on_run_end = &end_run};
    // Where the rest of a failure is, said once, to whoever does not see it yet.
    if (!golden::golden_settings().details) {
        program.failure_note = golden::details_note();
    }
    return runner::main(argc, argv, program);
}
