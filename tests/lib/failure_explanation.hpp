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
// The failing value's path in the document, and the document.
DetailsScope explain_document(const nlohmann::ordered_json& document);

// How much of a stream or document the details show.
inline constexpr std::size_t kDetailsByteLimit = 4096;

// "=== details ===", after a blank line: the block's first line.
std::string details_heading();

// The command as run: program, arguments, working directory and the three variables.
std::string explain_command(const platform::ProcessLaunch& command);

// A tool that could not be started: the program path that was tried (and where the default was
// looked for), and the error.
std::string explain_start_failure(const platform::ProcessLaunch& command,
                                  const std::error_code& error);

// How the run ended ("exit code 3", "killed by signal 11 (SIGSEGV)") and both streams.
std::string explain_run(const ToolRun& run);

// The kept sandbox home and one line that re-runs the command there.
std::string explain_kept_home(const platform::ProcessLaunch& command);

// A golden file that the tool's output differs from: its path, and for a `.stdout` file the
// unified diff from the golden bytes to the tool's; then the command that accepts the change, or
// why the update mode would not record this run.
std::string explain_golden_mismatch(const std::filesystem::path& golden_file,
                                    std::string_view golden_bytes, std::string_view tool_bytes,
                                    bool show_diff, bool recordable, std::string_view test_name);

// The path of the value the failing check read ("options[1].label") and the document, indented
// and cut.
std::string explain_json(const nlohmann::ordered_json& document);

}  // namespace golden
