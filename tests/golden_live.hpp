// End-to-end tests of the quorl `live` family: the registry, the test bodies and every
// operation of theirs that can fail a test (exposed so the unit tests can exercise them).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "runner/test_entry.hpp"
#include "sandbox_home.hpp"
#include "scenario/scenario.hpp"
#include "tool_command.hpp"
#include "tool_run.hpp"

namespace golden {

// The fourteen tests declared in golden_live.cpp, sorted by name, each with the path the reports
// name and the integration kind.
runner::Registry registry();

// The golden files that the tests read, whether or not a run reaches their checks.
std::vector<std::filesystem::path> golden_files_read();

// Runs one scenario file's test: its fixtures, the tool, then its expectations in their order;
// every failure is reported at the scenario file's line for what failed.
void run_scenario(const scenario::Scenario& test);

// Creates the sandbox home with `.claude/settings.json` in it; any failure ends the test.
SandboxHome setup_sandbox_home();

// Runs the tool to its end; a start or wait failure, a run past the time limit, or output held
// open after the tool exited ends the test with "{context}: " and what happened.
ToolRun run_tool(const ToolCommand& command, std::string_view context);

// Golden readers; failures end the test ("Failed to read {path}: {error}" or a required step).
std::string golden_stdout(std::string_view name);
std::int32_t golden_exitcode(std::string_view name);
std::int32_t read_exitcode_file(const std::filesystem::path& path);

// Fixtures for the pick-spec scenarios, each write a required step; the registries go into the
// repository directory `repo` of the sandbox `home`.
void write_single_agent_registry(const std::filesystem::path& home);
void write_three_agent_registry(
    const std::filesystem::path& home,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
void write_session_record(const std::filesystem::path& home, int pid);

// How a pick-spec scenario reports a non-zero exit.
enum class ExitCheck { plain, with_stderr };

// The shared checks on a pick-spec run: exit code 0 and one JSON document on standard output.
// Without an `expectation` a parse failure reads "invalid JSON: ... — stdout: ...".
nlohmann::ordered_json pick_spec_document(const ToolRun& run, ExitCheck exit_check,
                                          std::optional<std::string_view> expectation);

// A hint that standard error must hold: `text`, or failing that `alternative`; `message` gets
// the whole standard error text where it says {}.
struct StderrHint {
    std::string_view text{};
    std::string_view alternative{};
    std::string_view message{};
};

// One golden command test. The exit code either matches the golden file of `golden_name` or
// equals `code`, with `code_message`.
struct GoldenCommand {
    std::vector<std::string_view> args{};
    std::string_view context{};
    std::string_view golden_name{};  // empty: the exit code must equal `code`
    std::int32_t code = 0;
    std::string_view code_message{};
    bool compare_stdout = false;  // raw bytes against the golden `.stdout`, after the exit code
    std::vector<StderrHint> hints{};
};

// The body the golden command tests share: one subcommand in an empty sandbox, judged by its
// exit code, then the golden output, then the hints on standard error.
void run_golden_command(const GoldenCommand& test);

}  // namespace golden
