// Entry point of golden_live: hands the arguments and the test registry to the runner.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "golden_inventory.hpp"
#include "golden_live.hpp"
#include "golden_settings.hpp"
#include "golden_update.hpp"
#include "locations.hpp"
#include "platform/environment.hpp"
#include "platform/executable.hpp"
#include "runner/main.hpp"
#include "scenario/scenario_tests.hpp"
#include "shell_line.hpp"

namespace {

std::atomic<std::size_t> g_tests_started{0};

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

// The program's registry with each body counting its start: a run in which every test started
// selected them all, and may judge which golden files no test reads.
const std::vector<runner::TestEntry>& counted(runner::Registry registry) {
    static const std::vector<runner::TestEntry> entries = [registry] {
        std::vector<runner::TestEntry> made(registry.begin(), registry.end());
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (made[i].body) {
                // The original body by address (the registry lives as long as the process):
                // a pointer fits in the function's own storage, so no allocation per test.
                made[i].body = [body = &registry[i].body] {
                    ++g_tests_started;
                    return (*body)();
                };
            }
        }
        return made;
    }();
    return entries;
}

// The review program beside this one, as a line to paste.
std::string review_command() {
    const std::optional<std::filesystem::path> self = platform::current_executable();
    golden::ShellCommand command;
    std::error_code error;
    command.working_dir = std::filesystem::current_path(error);
    if (const std::optional<std::filesystem::path>& dir = golden::golden_settings().golden_dir) {
        command.variables.emplace_back(std::string(golden::kGoldenDirVariable), dir->string());
    }
    command.program =
        self ? (self->parent_path() / ("golden_review" + self->extension().string())).string()
             : "golden_review";
    return golden::shell_line(command, golden::native_shell());
}

// Only after a run (a listing, the help, or a run stopped at its start changed nothing and says
// nothing): the golden files no test reads (removed in update mode), then the update's or the
// pending mode's summary.
void end_run() {
    const golden::GoldenSettings& settings = golden::golden_settings();
    if (g_tests_started == golden::program_registry().registry.size()) {
        const std::vector<std::filesystem::path> unused =
            golden::unused_golden_files(golden::golden_search_dirs(), golden::golden_files_read());
        if (!unused.empty()) {
            platform::write_to_standard_error(golden::unused_warning(unused));
            if (settings.update) {
                for (const std::filesystem::path& file : unused) {
                    golden::remove_unused_golden_file(file);
                }
            }
        }
    }
    if (settings.update) {
        golden::print_update_summary();
    }
    if (settings.pending) {
        platform::write_to_standard_error(
            golden::pending_summary(golden::pending_files_written(), review_command()));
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
    runner::Program program{.registry = counted(tests.registry),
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
