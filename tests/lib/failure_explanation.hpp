// The details block written after a failure report when GOLDEN_DETAILS=1 asks for it: what was
// run and how it ended, both output streams, and for the check that failed the golden file with a
// diff and the way to accept it, or the JSON value's path in its document. With
// GOLDEN_KEEP_SANDBOX=1 it names the kept sandbox home and how to re-run the tool there.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "runner/failure_details.hpp"
#include "tool_run.hpp"

namespace golden {

// Scopes that add details to the failures raised while they live, as the settings ask (nothing
// when GOLDEN_DETAILS and GOLDEN_KEEP_SANDBOX are both off). Each explains what it was given, which
// must outlive it.
using DetailsScope = std::unique_ptr<runner::FailureDetails>;
// The heading, the command, how it ended and both streams; the kept home.
DetailsScope explain_run_failures(const ToolRun& run);
// The heading, the command and the program path that could not be started.
DetailsScope explain_start_failure_details(const platform::ProcessLaunch& command,
                                           const std::error_code& error);
// A golden file of `golden_name` that the check compares with (and its diff when `show_diff`).
DetailsScope explain_golden_file(const std::filesystem::path& golden_file,
                                 std::string_view golden_bytes, const ToolRun& run, bool show_diff,
                                 std::string_view golden_name);
// The failing value's path in the document, the value found and the one compared with, and the
// document.
DetailsScope explain_document(const nlohmann::ordered_json& document);
// A stream that lacks the text a check looked for (any one of `expected`).
DetailsScope explain_missing(std::string_view stream_name, std::string_view stream,
                             std::vector<std::string_view> expected);

// A scenario's golden file of the stream `stream` ("standard output", "standard error"; empty
// for an exit code), against the stream's bytes after the scenario's redactions; the accept
// command runs `test_name`.
DetailsScope explain_scenario_golden(const std::filesystem::path& golden_file,
                                     std::string golden_bytes, std::string tool_bytes,
                                     std::string_view stream, const ToolRun& run,
                                     std::string test_name);
// A text that a scenario's stream should not hold: what it expected beside what the stream holds.
DetailsScope explain_text_check(std::string expected, std::string_view stream,
                                std::string_view found);
// A JSON check of a scenario: the path, the value found, the expected value (or, for a check of
// its kind or length, what was expected in words), and the document.
DetailsScope explain_json_check(std::string path, const nlohmann::ordered_json* found,
                                std::optional<nlohmann::ordered_json> expected_value,
                                std::string expected, const nlohmann::ordered_json& document);

// How much of a stream or document the details show.
inline constexpr std::size_t kDetailsByteLimit = 4096;

// "=== details ===", after a blank line: the block's first line. For a tool that a signal ended
// the line says so first: "=== details: the tool was killed by signal 11 (SIGSEGV) ===".
std::string details_heading(const ToolRun* run = nullptr);

// The command as run: program, arguments, working directory and the three variables.
std::string explain_command(const platform::ProcessLaunch& command);

// A tool that could not be started: the program path that was tried (and where the default was
// looked for), and the error.
std::string explain_start_failure(const platform::ProcessLaunch& command,
                                  const std::error_code& error);

// A tool that could not be started, for the failure message itself: the program path that was
// tried, then the system error ("could not start /x/quorl: os error 2 (not found): …").
std::string start_error_rendering(std::string_view program, const std::error_code& error);

// How the run ended ("exit code 3", "killed by signal 11 (SIGSEGV)") and both streams.
std::string explain_run(const ToolRun& run);

// The kept sandbox home and one line that re-runs the command there.
std::string explain_kept_home(const platform::ProcessLaunch& command);

// The tool's two streams written whole into the kept home (the reports show them cut), and a
// line that names the files.
inline constexpr std::string_view kKeptStdout = "golden_live.stdout";
inline constexpr std::string_view kKeptStderr = "golden_live.stderr";
std::string keep_streams(const ToolRun& run);

// A golden file that the tool's output differs from: its path, and for a `.stdout` file the
// unified diff from the golden bytes to the tool's; then the command that accepts the change, or
// why the update mode would not record this run.
std::string explain_golden_mismatch(const std::filesystem::path& golden_file,
                                    std::string_view golden_bytes, std::string_view tool_bytes,
                                    bool show_diff, bool recordable, std::string_view test_name);
// The same for the stream `stream` names ("standard error"), or for an exit code when it is
// empty.
std::string explain_stream_mismatch(const std::filesystem::path& golden_file,
                                    std::string_view golden_bytes, std::string_view tool_bytes,
                                    std::string_view stream, bool recordable,
                                    std::string_view test_name);

// The path of the value the failing check read ("options[1].label"), that value and the text it
// was compared with, and the document, indented and cut.
std::string explain_json(const nlohmann::ordered_json& document);

// The details of a text that a stream should have held: each text looked for, then the stream's
// line most like the first of them, marked with ">" and highlighted, between the lines around it.
// For every check of a stream's content, the fourteen's and a scenario's alike.
std::string explain_missing_text(std::string_view stream_name, std::string_view stream,
                                 const std::vector<std::string_view>& expected);

// The details of a JSON value that is not the one expected: where it is ("options[1].label"), the
// value found (or that there is none) and the expected value, both in compact JSON.
std::string explain_json_mismatch(std::string_view path, const nlohmann::ordered_json* found,
                                  const nlohmann::ordered_json& expected);

}  // namespace golden
