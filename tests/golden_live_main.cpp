// Entry point of golden_live: hands the arguments and the test registry to the runner.
#include <string>
#include <vector>

#include "golden_live.hpp"
#include "golden_settings.hpp"
#include "golden_update.hpp"
#include "locations.hpp"
#include "platform/arguments.hpp"
#include "platform/environment.hpp"
#include "runner/main.hpp"
#include "scenario/scenario_tests.hpp"

namespace {

bool g_run_started = false;

// Run at the start of a run (not of a listing): the settings' error stops it; a missing default
// tool is said once, naming the places looked in, before every test fails at its run.
std::optional<std::string> check_start() {
    if (std::optional<std::string> error = golden::check_golden_settings()) {
        return error;
    }
    g_run_started = true;
    if (const std::optional<std::string> warning = golden::missing_default_tool_warning()) {
        platform::write_to_standard_error(*warning);
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // As UTF-8 on every system: on Windows argv is in the ANSI code page.
    std::vector<std::string> args = platform::process_arguments(argc, argv);
    std::vector<char*> utf8_argv;
    for (std::string& arg : args) {
        utf8_argv.push_back(arg.data());
    }
    utf8_argv.push_back(nullptr);
    // A bad scenario file stops a listing as well as a run, before any test starts.
    const golden::ProgramRegistry& tests = golden::program_registry();
    if (!tests.errors.empty()) {
        for (const std::string& error : tests.errors) {
            platform::write_to_standard_error(error + "\n");
        }
        return 101;
    }
    runner::Program program{
        tests.registry, "GOLDEN_", {{golden::kToolTimeoutVariable, 1}}, &check_start};
    // Where the rest of a failure is, said once, to whoever does not see it yet.
    if (!golden::golden_settings().details) {
        program.failure_note = golden::details_note();
    }
    const int status = runner::main(static_cast<int>(args.size()), utf8_argv.data(), program);
    // A listing, the help, or a run stopped at its start updated nothing and says nothing.
    if (g_run_started && golden::golden_settings().update) {
        golden::print_update_summary();
    }
    return status;
}
