// Entry point of golden_live: hands the arguments and the test registry to the runner.
#include <atomic>
#include <string>
#include <vector>

#include "golden_inventory.hpp"
#include "golden_live.hpp"
#include "golden_settings.hpp"
#include "golden_update.hpp"
#include "locations.hpp"
#include "platform/arguments.hpp"
#include "platform/environment.hpp"
#include "platform/executable.hpp"
#include "runner/main.hpp"
#include "shell_line.hpp"

namespace {

bool g_run_started = false;
std::atomic<std::size_t> g_tests_started{0};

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

// The registry with each body counting its start: a run in which every test started selected
// them all, and may judge which golden files no test reads.
std::vector<runner::TestEntry> counted(runner::Registry registry) {
    std::vector<runner::TestEntry> entries(registry.begin(), registry.end());
    for (runner::TestEntry& entry : entries) {
        if (entry.body) {
            entry.body = [body = entry.body] {
                ++g_tests_started;
                return body();
            };
        }
    }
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

// What a run says after its report: the golden files no test reads (removed in update mode), then
// the update's or the pending mode's summary.
void end_of_run(std::size_t registry_size) {
    const golden::GoldenSettings& settings = golden::golden_settings();
    if (g_tests_started == registry_size) {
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
    // As UTF-8 on every system: on Windows argv is in the ANSI code page.
    std::vector<std::string> args = platform::process_arguments(argc, argv);
    std::vector<char*> utf8_argv;
    for (std::string& arg : args) {
        utf8_argv.push_back(arg.data());
    }
    utf8_argv.push_back(nullptr);
    static const std::vector<runner::TestEntry> entries = counted(golden::registry());
    runner::Program program{entries, "GOLDEN_", {{golden::kToolTimeoutVariable, 1}}, &check_start};
    // Where the rest of a failure is, said once, to whoever does not see it yet.
    if (!golden::golden_settings().details) {
        program.failure_note = golden::details_note();
    }
    const int status = runner::main(static_cast<int>(args.size()), utf8_argv.data(), program);
    // A listing, the help, or a run stopped at its start changed nothing and says nothing.
    if (g_run_started) {
        end_of_run(entries.size());
    }
    return status;
}
