// Update mode, its one owner: whether a golden file is written, and the writing: a golden file is
// replaced only when its bytes change, through a temporary file beside it renamed over it, with its
// permission bits kept; each change is said on standard error and counted for the run's summary
// line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "tool_run.hpp"

namespace golden {

// Whether a run may be recorded: it ended with an exit code, and not 126 or 127 (the shell's
// "cannot execute" and "not found"); on Windows, not with a crash's status (0xC0000000 and up).
bool recordable(const ToolRun& run);

// Update mode for a golden exit code: off, or a run that cannot be recorded, changes nothing; else
// the file becomes the run's code, unless it holds that number already.
std::error_code update_golden_exitcode(const std::filesystem::path& path, const ToolRun& run);

// Update mode for a golden standard output: as above, and a missing file is never created.
std::error_code update_golden_stdout(const std::filesystem::path& path, const ToolRun& run);

// What update mode does where a golden file is missing.
enum class MissingGolden { left_missing, created };

// Update mode for a scenario's golden streams: as above, with `bytes` (the stream after the
// scenario's redactions) written, and a missing file made as `missing` says.
std::error_code update_golden_stdout(const std::filesystem::path& path, const ToolRun& run,
                                     std::string_view bytes, MissingGolden missing);
std::error_code update_golden_stderr(const std::filesystem::path& path, const ToolRun& run,
                                     std::string_view bytes, MissingGolden missing);

// Replaces `path` with `bytes` when they differ from its content (a missing file is created);
// says so on standard error and counts it. The error of a read, write or rename that failed.
std::error_code replace_golden_file(const std::filesystem::path& path, std::string_view bytes);

// How many golden files this process changed.
std::size_t golden_files_changed();

// The summary line of an update run, for standard error.
void print_update_summary();

}  // namespace golden
