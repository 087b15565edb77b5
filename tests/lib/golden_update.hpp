// Update mode and pending mode, their one owner: whether a golden file or its pending file is
// written, and every writing of them, the review's too. A file is replaced only through a
// temporary file beside it renamed over it, with its permission bits kept; each change is said on
// standard error and counted for the run's summary lines.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// Pending mode for a golden exit code: off, a run that cannot be recorded, or a file that holds
// the run's code writes nothing; else the code goes to the pending file, for `test`. Why it could
// not, when it could not.
std::optional<std::string> pending_golden_exitcode(const std::filesystem::path& path,
                                                   const ToolRun& run, std::string_view test);

// Pending mode for a golden stream: as above, with `bytes` (the stream as its check compares it)
// kept when the golden file holds other bytes, or is missing and `missing` says update mode
// would create it.
std::optional<std::string> pending_golden_stream(const std::filesystem::path& path,
                                                 const ToolRun& run, std::string_view bytes,
                                                 MissingGolden missing, std::string_view test);

// Replaces `path` with `bytes` when they differ from its content (a missing file is created);
// says so on standard error and counts it. The error of a read, write or rename that failed.
std::error_code replace_golden_file(const std::filesystem::path& path, std::string_view bytes);

// How many golden files this process changed.
std::size_t golden_files_changed();

// The summary line of an update run, for standard error.
void print_update_summary();

// Pending mode: `bytes`, which differ from `golden_file`, written as its pending file, recorded
// against the golden file's present content, `test` and `tool`. A pending file that is a link, a
// directory or unreadable is left as it is. Why nothing was written, when it was not.
std::optional<std::string> write_pending_file(const std::filesystem::path& golden_file,
                                              std::string_view bytes, std::string_view test,
                                              std::string_view tool);

// A check of `golden_file` passed: its pending file, if any, is stale and is removed (and said).
// One that is not a regular file is never touched; it is said instead.
void remove_stale_pending_file(const std::filesystem::path& golden_file);

// The pending files this process wrote, sorted, each with its test.
struct PendingWritten {
    std::filesystem::path path;
    std::string test;
};
std::vector<PendingWritten> pending_files_written();

// The lines that end a pending run, for standard error: one per pending file written, and how to
// review them with `review_command`.
std::string pending_summary(const std::vector<PendingWritten>& written,
                            std::string_view review_command);

// The review's decisions. Accepting puts the pending bytes in place of the golden file (keeping
// its permission bits) and removes the pending file; it is refused when the golden file changed
// since the pending file was made. Rejecting removes the pending file. Each gives why it did
// nothing, when it did nothing; a pending file that is a link, a directory, unreadable or not whole
// is never followed, accepted or removed. With `reviewed`, the text of the pending file as it was
// shown, one that has changed since is neither: nothing is decided unseen.
std::optional<std::string> accept_pending_file(
    const std::filesystem::path& pending_file,
    const std::optional<std::string>& reviewed = std::nullopt);
std::optional<std::string> reject_pending_file(
    const std::filesystem::path& pending_file,
    const std::optional<std::string>& reviewed = std::nullopt);

// Removes a golden file that no test reads, or a stale pending file (a link is removed as a link,
// never followed); the error when it could not be.
std::optional<std::string> remove_unused_file(const std::filesystem::path& path);

// The update mode's removal of a golden file that no test reads: said and counted as a change.
void remove_unused_golden_file(const std::filesystem::path& path);

}  // namespace golden
