// A pending golden file: the tool's output that differed from a golden file, kept beside it as
// `<golden file>.pending` until it is reviewed, with what it was made against (the golden file's
// content hash, the test, the tool). The file rules that every reader and writer of one follows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace golden {

inline constexpr std::string_view kPendingSuffix = ".pending";

struct PendingRecord {
    std::optional<std::string> golden_hash;  // SHA-256 of the golden file; nothing: there was none
    std::string test;                        // the test whose check wrote it
    std::string tool;                        // the tool that ran
    std::string bytes;                       // what would become the golden file
};

std::filesystem::path pending_path_of(const std::filesystem::path& golden_file);
// The golden file of a pending file; nothing when the name does not end in ".pending".
std::optional<std::filesystem::path> golden_path_of(const std::filesystem::path& pending_file);

// The file's text: a header of one field a line, a blank line, then the bytes, whose count the
// header holds so that a cut file is told from a whole one.
std::string format_pending(const PendingRecord& record);
// The record, or what makes the text something other than a whole pending file.
std::variant<PendingRecord, std::string> parse_pending(std::string_view text);

// What stands at a path, seen without following a link.
enum class FileKind { missing, regular, link, directory, other, unknown };
FileKind file_kind(const std::filesystem::path& path);

// Why a pending file's place may not be read or replaced ("is a symbolic link"); nothing when it
// holds a regular file that can be read, or nothing at all.
std::optional<std::string> refused_pending_place(const std::filesystem::path& pending_file);

// The pending file read by the rules, with its text as it was read: a link, a directory, an
// unreadable or a malformed file gives the sentence that says so, naming the file.
struct PendingRead {
    PendingRecord record;
    std::string text;
};
std::variant<PendingRead, std::string> read_pending_file(const std::filesystem::path& path);

// The golden file's content hash as it is now: nothing when it does not exist; the sentence that
// says why when it cannot be read (a link, a directory, an error).
struct GoldenState {
    std::optional<std::string> hash;
    std::optional<std::string> content;  // the bytes, when it exists
    std::optional<std::string> error;
};
GoldenState golden_state(const std::filesystem::path& golden_file);

}  // namespace golden
