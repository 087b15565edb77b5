// Replacing a golden file or a pending file never leaves it half written: the new bytes go to a
// temporary file beside it (on the same file system), which is renamed over it. Two runs that
// write the same file at once each rename a whole file of their own; the last one stays.
#include "golden_update.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <variant>

#include "decimal_i32.hpp"
#include "golden_settings.hpp"
#include "locations.hpp"
#include "pending_file.hpp"
#include "platform/environment.hpp"
#include "platform/path_text.hpp"
#include "platform/temp_registry.hpp"
#include "runner/text.hpp"
#include "unicode_trim.hpp"
#include "whole_file.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// Decides whether a tool run's results go into golden files, into pending files or nowhere, and
// carries out the later decision on a pending file. The update and pending functions check their
// mode and whether the run is recordable before they hand over to a writer. Both writers and the
// acceptance put bytes in place through the same temporary-file helper. A pending file carries the
// golden file's hash from when it was written, which lets the acceptance notice that the golden
// file has moved on. A counter and a list, shared by the whole process, feed the summaries.
std::atomic<std::size_t> g_changed{0};

// Guards `g_pending`, for appending and copying alike; the counter above is atomic and needs no
// lock.
std::mutex g_pending_mutex;
std::vector<PendingWritten> g_pending;

// Gives `a.stdout` a neighbour named `a.stdout.`, 16 hex digits and `.tmp`, an ending that the
// golden and pending names do not share. The generator is per thread because a shared one would
// need a lock.
fs::path temporary_beside(const fs::path& path) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path temporary = path;
    temporary += fmt::format(".{:016x}.tmp", random());
    return temporary;
}

// Puts `bytes` at `path` through a temporary file beside it, which takes `permissions` first
// when there are some to keep.
std::error_code put_in_place(const fs::path& path, std::string_view bytes,
                             std::optional<fs::perms> permissions) {
    std::error_code error;
    const fs::path temporary = temporary_beside(path);
    // Listed, so that a run that ends early takes it away.
    const platform::TempListing listing(temporary, "temporary golden file");
    if (const std::error_code write_error = write_file(temporary, bytes)) {
        // A failed write can leave part of a file behind. The caller gets the write's error,
        // whatever becomes of this removal.
        fs::remove(temporary, error);
        return write_error;
    }
    if (permissions) {
        // Set before the rename, so that the file does not appear under its final name first and
        // change its bits later. An error here does not stop the replacement.
        fs::permissions(temporary, *permissions, fs::perm_options::replace, error);
    }
    // Kept apart from `error`: a successful `fs::remove` clears the code it is given, so sharing
    // one variable would report a failed rename as a success.
    std::error_code rename_error;
    fs::rename(temporary, path, rename_error);
    if (rename_error) {
        fs::remove(temporary, error);
    }
    return rename_error;
}

std::string changed_since_shown(const fs::path& pending, std::string_view not_done) {
    return fmt::format("{} was written again since it was shown: not {}; review it again",
                       pending.string(), not_done);
}

std::optional<fs::perms> permissions_of(const fs::path& path) {
    std::error_code error;
    // Follows a link, so the bits are those of its target. For a missing file there is nothing to
    // keep, and the new file stays with the bits it was created with.
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        return std::nullopt;
    }
    return status.permissions();
}

// Removes the pending file if it still holds `text`: one that another run has written meanwhile
// is newer than what was decided on, and stays.
std::optional<std::string> remove_if_unchanged(const fs::path& pending, const std::string& text) {
    // Reads the file afresh and compares the whole text. One that can no longer be read counts as
    // changed and is left too.
    auto now = read_file(pending);
    if (const auto* current = std::get_if<std::string>(&now); !current || *current != text) {
        return fmt::format("{} changed while it was reviewed: left for another review",
                           pending.string());
    }
    std::error_code error;
    fs::remove(pending, error);
    if (error) {
        return fmt::format("{} could not be removed: {}", pending.string(), error.message());
    }
    return std::nullopt;
}

// Whether the golden exit code file at `path` holds `code`; one that cannot be read or parsed
// does not.
bool holds_exit_code(const fs::path& path, std::int32_t code) {
    auto content = read_file(path);
    if (const auto* text = std::get_if<std::string>(&content);
        text && runner::is_valid_utf8(*text)) {
        // Numbers are compared, not bytes: `3` with or without a final newline holds code 3, so a
        // file is not rewritten for its layout alone. The UTF-8 check above comes before the
        // trimming.
        const auto parsed = parse_i32(trim_unicode(*text));
        if (const auto* value = std::get_if<std::int32_t>(&parsed); value && *value == code) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool recordable(const ToolRun& run) {
    if (!run.status) {
        return false;
    }
    const int code = *run.status;
#ifdef _WIN32
    // Such a status is negative as an `int`, so it is compared unsigned: -1073741819 becomes
    // 0xC0000005 and is refused. An exit code of -1 becomes 0xFFFFFFFF and is refused as well.
    if (static_cast<std::uint32_t>(code) >= 0xC0000000U) {
        return false;
    }
#endif
    return code != 126 && code != 127;
}

std::error_code update_golden_exitcode(const fs::path& path, const ToolRun& run) {
    // The file is read last, when the mode and the run allow a write. A missing file does not hold
    // the code, so it is created here, unlike a missing stream under `left_missing`.
    if (!golden_settings().update || !recordable(run) || holds_exit_code(path, run.exit_code())) {
        return {};
    }
    return replace_golden_file(path, fmt::format("{}\n", run.exit_code()));
}

std::error_code update_golden_stdout(const fs::path& path, const ToolRun& run) {
    return update_golden_stdout(path, run, run.out.view(), MissingGolden::left_missing);
}

namespace {

std::error_code update_golden_stream(const fs::path& path, const ToolRun& run,
                                     std::string_view bytes, MissingGolden missing) {
    // Not looked at afterwards: a path whose existence cannot be determined is treated as missing.
    // Leaving a file missing returns success, not an error.
    std::error_code exists_error;
    if (!golden_settings().update || !recordable(run) ||
        (missing == MissingGolden::left_missing && !fs::exists(path, exists_error))) {
        return {};
    }
    return replace_golden_file(path, bytes);
}

}  // namespace

std::error_code update_golden_stdout(const fs::path& path, const ToolRun& run,
                                     std::string_view bytes, MissingGolden missing) {
    return update_golden_stream(path, run, bytes, missing);
}

std::error_code update_golden_stderr(const fs::path& path, const ToolRun& run,
                                     std::string_view bytes, MissingGolden missing) {
    return update_golden_stream(path, run, bytes, missing);
}

std::optional<std::string> pending_golden_exitcode(const fs::path& path, const ToolRun& run,
                                                   std::string_view test) {
    // A missing exit code file gets a pending file without a `MissingGolden` choice, since it
    // cannot hold the code.
    if (!golden_settings().pending || !recordable(run) || holds_exit_code(path, run.exit_code())) {
        return std::nullopt;
    }
    return write_pending_file(path, fmt::format("{}\n", run.exit_code()), test, tool_path());
}

std::optional<std::string> pending_golden_stream(const fs::path& path, const ToolRun& run,
                                                 std::string_view bytes, MissingGolden missing,
                                                 std::string_view test) {
    if (!golden_settings().pending || !recordable(run)) {
        return std::nullopt;
    }
    // With content, the bytes decide, exactly: a golden `a` against an output of `a` and a newline
    // makes a pending file. Without content the golden file is missing, and `missing` decides.
    const GoldenState state = golden_state(path);
    // One that cannot be read fails its check, saying why, without a pending file.
    if (state.error ||
        (state.content ? *state.content == bytes : missing == MissingGolden::left_missing)) {
        return std::nullopt;
    }
    return write_pending_file(path, bytes, test, tool_path());
}

std::error_code replace_golden_file(const fs::path& path, std::string_view bytes) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    const bool exists = fs::exists(status);
    if (exists) {
        auto content = read_file(path);
        if (const auto* read_error = std::get_if<std::error_code>(&content)) {
            // An existing file that cannot be read is reported, not overwritten.
            return *read_error;
        }
        if (std::get<std::string>(content) == bytes) {
            // Leaves before the write and the count, so an update run that finds equal bytes
            // reports no change.
            return {};
        }
    }
    if (const std::error_code put_error = put_in_place(
            path, bytes, exists ? std::optional(status.permissions()) : std::nullopt)) {
        return put_error;
    }
    // Counted after the rename has succeeded, so a failed replacement does not show in the
    // summary.
    ++g_changed;
    platform::write_to_standard_error(
        fmt::format("golden update: wrote {}\n", platform::path_to_utf8(path)));
    return {};
}

std::size_t golden_files_changed() {
    return g_changed;
}

void print_update_summary() {
    // Loaded once, so that the number and its plural agree even if another thread changes the
    // counter meanwhile.
    const std::size_t changed = g_changed;
    platform::write_to_standard_error(
        fmt::format("golden update: {} golden file{} changed\n", changed, changed == 1 ? "" : "s"));
}

std::optional<std::string> write_pending_file(const fs::path& golden_file, std::string_view bytes,
                                              std::string_view test, std::string_view tool) {
    const fs::path pending = pending_path_of(golden_file);
    // Must come before the write: the rename would otherwise replace whatever stands at that
    // place.
    if (const std::optional<std::string> refused = refused_pending_place(pending)) {
        return fmt::format("{}: not replaced", *refused);
    }
    const GoldenState state = golden_state(golden_file);
    if (state.error) {
        return fmt::format("{}: no pending file made", *state.error);
    }
    // `state.hash` ties the record to the golden file as it is now; `accept_pending_file` compares
    // it with the hash at that time.
    const PendingRecord record{state.hash, std::string(test), std::string(tool),
                               std::string(bytes)};
    if (const std::error_code error = put_in_place(pending, format_pending(record), std::nullopt)) {
        return fmt::format("{} could not be written: {}", pending.string(), error.message());
    }
    // Reached after a successful write, so failures are not listed. A pending file written twice
    // is listed twice.
    const std::lock_guard lock(g_pending_mutex);
    g_pending.push_back({pending, std::string(test)});
    return std::nullopt;
}

void remove_stale_pending_file(const fs::path& golden_file) {
    const fs::path pending = pending_path_of(golden_file);
    const FileKind kind = file_kind(pending);
    if (kind == FileKind::missing) {
        return;
    }
    // A refusal alone does not keep the file: a regular file that is refused is still stale and is
    // removed. It stays when it is refused and not regular.
    if (const std::optional<std::string> refused = refused_pending_place(pending);
        refused && kind != FileKind::regular) {
        platform::write_to_standard_error(
            fmt::format("golden pending: {}: left as it is\n", *refused));
        return;
    }
    std::error_code error;
    fs::remove(pending, error);
    platform::write_to_standard_error(
        error ? fmt::format("golden pending: the stale {} could not be removed: {}\n",
                            pending.string(), error.message())
              : fmt::format("golden pending: removed the stale {} (the check passed)\n",
                            pending.string()));
}

std::vector<PendingWritten> pending_files_written() {
    std::vector<PendingWritten> written;
    {
        // The lock covers the copy alone; sorting happens on the copy, without holding up threads
        // that write pending files.
        const std::lock_guard lock(g_pending_mutex);
        written = g_pending;
    }
    std::sort(written.begin(), written.end(),
              [](const PendingWritten& a, const PendingWritten& b) { return a.path < b.path; });
    return written;
}

std::string pending_summary(const std::vector<PendingWritten>& written,
                            std::string_view review_command) {
    std::string text;
    for (const PendingWritten& file : written) {
        text += fmt::format("golden pending: {} (from {})\n", file.path.string(), file.test);
    }
    if (written.empty()) {
        return "golden pending: no pending files written\n";
    }
    text += fmt::format("golden pending: {} pending file{} written; to review them: {}\n",
                        written.size(), written.size() == 1 ? "" : "s", review_command);
    return text;
}

std::optional<std::string> accept_pending_file(const fs::path& pending_file,
                                               const std::optional<std::string>& reviewed) {
    const std::optional<fs::path> golden_file = golden_path_of(pending_file);
    if (!golden_file) {
        return fmt::format("{} is not named as a pending file", pending_file.string());
    }
    auto read = read_pending_file(pending_file);
    if (const auto* why = std::get_if<std::string>(&read)) {
        return fmt::format("{}: not accepted", *why);
    }
    const auto& [record, text] = std::get<PendingRead>(read);
    // Without `reviewed` this comparison is skipped and the text just read is what is decided on.
    if (reviewed && text != *reviewed) {
        return changed_since_shown(pending_file, "accepted");
    }
    const GoldenState state = golden_state(*golden_file);
    if (state.error) {
        return fmt::format("{}: not accepted", *state.error);
    }
    // Must come before the hash check: after an interrupted acceptance the golden file already has
    // the new bytes, so its hash no longer matches the record and would be refused. A missing
    // golden file does not equal empty pending bytes, so it goes on and is created.
    if (state.content == record.bytes) {
        // Accepted before, and left by an end that came between the two steps.
        return remove_if_unchanged(pending_file, text);
    }
    // If the golden file was missing when the record was made and still is, the hashes agree and
    // it is created; if it has appeared since, it counts as changed.
    if (state.hash != record.golden_hash) {
        return fmt::format(
            "{} was {} after {} wrote {}: not accepted; run the test again to make a new one",
            golden_file->string(), state.hash ? "changed" : "removed", record.test,
            pending_file.string());
    }
    // The golden file is written before the pending file is removed, so a run that ends in between
    // keeps the accepted bytes. This path does not go through `replace_golden_file` and adds
    // nothing to the changed count.
    if (const std::error_code error =
            put_in_place(*golden_file, record.bytes, permissions_of(*golden_file))) {
        return fmt::format("{} could not be written: {}", golden_file->string(), error.message());
    }
    // A message from here concerns the pending file; the golden file has been replaced by then.
    return remove_if_unchanged(pending_file, text);
}

std::optional<std::string> reject_pending_file(const fs::path& pending_file,
                                               const std::optional<std::string>& reviewed) {
    auto read = read_pending_file(pending_file);
    if (const auto* why = std::get_if<std::string>(&read)) {
        return fmt::format("{}: not rejected", *why);
    }
    // A reference into `read`, which must stay alive until the removal below. The golden file is
    // not consulted, so a rejection works even if it has changed.
    const std::string& text = std::get<PendingRead>(read).text;
    if (reviewed && text != *reviewed) {
        return changed_since_shown(pending_file, "rejected");
    }
    return remove_if_unchanged(pending_file, text);
}

std::optional<std::string> remove_unused_file(const fs::path& path) {
    std::error_code error;
    // A path that is already gone is not an error for `fs::remove`, so it counts as removed.
    fs::remove(path, error);
    if (error) {
        return fmt::format("{} could not be removed: {}", path.string(), error.message());
    }
    return std::nullopt;
}

void remove_unused_golden_file(const fs::path& path) {
    if (const std::optional<std::string> error = remove_unused_file(path)) {
        platform::write_to_standard_error(fmt::format("golden update: {}\n", *error));
        return;
    }
    // The same counter as for rewritten files, so the update summary gives both together.
    ++g_changed;
    platform::write_to_standard_error(
        fmt::format("golden update: removed {} (no test reads it)\n", path.string()));
}

}  // namespace golden
