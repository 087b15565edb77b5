// The header is plain text so that a person can read a pending file; its fields never hold a line
// feed, and the bytes after it are taken exactly as counted.
#include "pending_file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "content_hash.hpp"
#include "whole_file.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// parse_pending demands this line exactly, so a change here makes it refuse pending files already
// on disk.
constexpr std::string_view kFirstLine = "golden_live pending golden file";
constexpr std::string_view kNoGolden = "none";

// A header field with nothing in it that could end its line early.
std::string one_line(std::string_view text) {
    std::string line(text);
    // Each line break becomes one `?`, so "a\nb" is stored as "a?b" and reads back that way.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, '?');
    return line;
}

// Takes one "name: value" line off the front of `text`. On failure `text` and `value` are
// untouched. Only the front is looked at, so fields must be taken in the order format_pending
// writes them.
bool take_field(std::string_view& text, std::string_view name, std::string& value) {
    const std::string prefix = fmt::format("{}: ", name);
    if (!text.starts_with(prefix)) {
        return false;
    }
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        return false;
    }
    value = std::string(text.substr(prefix.size(), end - prefix.size()));
    text.remove_prefix(end + 1);
    return true;
}

// Exactly 64 lowercase hexadecimal digits; uppercase ones are refused.
bool is_hex_hash(std::string_view text) {
    return text.size() == 64 &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The words that follow a path in a message, as in "a.txt is a directory". Callers deal with
// missing and regular files first, which leaves `unknown` for the default case.
std::string kind_sentence(FileKind kind) {
    switch (kind) {
        case FileKind::link:
            return "is a symbolic link";
        case FileKind::directory:
            return "is a directory";
        case FileKind::other:
            return "is not a regular file";
        default:
            return "cannot be looked at";
    }
}

}  // namespace

fs::path pending_path_of(const fs::path& golden_file) {
    // Appended to the whole name, not put in place of its extension, so a.json gives
    // a.json.pending and golden_path_of can undo it.
    return fs::path(golden_file.native() + fs::path(kPendingSuffix).native());
}

std::optional<fs::path> golden_path_of(const fs::path& pending_file) {
    // ".pending" alone is a name without an extension, and no pending file.
    if (pending_file.extension() != fs::path(kPendingSuffix)) {
        return std::nullopt;
    }
    // The stem loses only the last extension: live/a.json.pending gives live/a.json.
    return pending_file.parent_path() / pending_file.stem();
}

// A record without a golden hash is written as "none". The byte count is what lets parse_pending
// notice a file cut short or added to, and the content follows the blank line unchanged, line
// feeds included.
std::string format_pending(const PendingRecord& record) {
    return fmt::format("{}\ngolden sha256: {}\ntest: {}\ntool: {}\nbytes: {}\n\n{}", kFirstLine,
                       record.golden_hash.value_or(std::string(kNoGolden)), one_line(record.test),
                       one_line(record.tool), record.bytes.size(), record.bytes);
}

std::variant<PendingRecord, std::string> parse_pending(std::string_view text) {
    // The size is compared before the character after the first line is read, since a text that is
    // only that line has none. A carriage return there is refused as well.
    if (!text.starts_with(kFirstLine) || text.size() == kFirstLine.size() ||
        text[kFirstLine.size()] != '\n') {
        return std::string("it does not start as a pending golden file does");
    }
    text.remove_prefix(kFirstLine.size() + 1);
    PendingRecord record;
    std::string hash;
    std::string size;
    // Evaluated left to right, each call leaving `text` at the next line. What remains must start
    // with the blank line that ends the header.
    if (!take_field(text, "golden sha256", hash) || !take_field(text, "test", record.test) ||
        !take_field(text, "tool", record.tool) || !take_field(text, "bytes", size) ||
        !text.starts_with('\n')) {
        return std::string("its header is not whole");
    }
    text.remove_prefix(1);
    // "none" leaves `golden_hash` empty, the reverse of what format_pending does.
    if (hash != kNoGolden) {
        if (!is_hex_hash(hash)) {
            return fmt::format("its golden hash `{}` is not a SHA-256", hash);
        }
        record.golden_hash = hash;
    }
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), count);
    // The whole field must be digits: "12x" stops early, an empty field is an error, and so is a
    // number too large for size_t.
    if (error != std::errc() || end != size.data() + size.size()) {
        return fmt::format("its byte count `{}` is not a number", size);
    }
    if (text.size() != count) {
        return fmt::format("it holds {} bytes where its header says {}", text.size(), count);
    }
    record.bytes = std::string(text);
    return record;
}

FileKind file_kind(const fs::path& path) {
    std::error_code error;
    // Does not follow links, so a symbolic link is reported as a link even when it leads to a
    // regular file.
    const fs::file_status status = fs::symlink_status(path, error);
    // A missing file may come with an error code too, so the not_found type decides, and only
    // other errors give `unknown`.
    if (error && status.type() != fs::file_type::not_found) {
        return FileKind::unknown;
    }
    switch (status.type()) {
        case fs::file_type::not_found:
            return FileKind::missing;
        case fs::file_type::regular:
            return FileKind::regular;
        case fs::file_type::symlink:
            return FileKind::link;
        case fs::file_type::directory:
            return FileKind::directory;
        default:
            return FileKind::other;
    }
}

// Nothing means the place is free or holds a readable regular file. Otherwise the result is the
// reason to refuse it.
std::optional<std::string> refused_pending_place(const fs::path& pending_file) {
    const FileKind kind = file_kind(pending_file);
    if (kind == FileKind::missing) {
        return std::nullopt;
    }
    if (kind != FileKind::regular) {
        return fmt::format("{} {}", pending_file.string(), kind_sentence(kind));
    }
    // Read only to learn whether it can be; the content is dropped, and whether it is a pending
    // file is not checked.
    auto content = read_file(pending_file);
    if (const auto* error = std::get_if<std::error_code>(&content)) {
        return fmt::format("{} cannot be read: {}", pending_file.string(), error->message());
    }
    return std::nullopt;
}

std::variant<PendingRead, std::string> read_pending_file(const fs::path& path) {
    const FileKind kind = file_kind(path);
    if (kind == FileKind::missing) {
        return fmt::format("{} is gone", path.string());
    }
    if (kind != FileKind::regular) {
        return fmt::format("{} {}", path.string(), kind_sentence(kind));
    }
    auto content = read_file(path);
    if (const auto* error = std::get_if<std::error_code>(&content)) {
        return fmt::format("{} cannot be read: {}", path.string(), error->message());
    }
    std::string& text = std::get<std::string>(content);
    auto parsed = parse_pending(text);
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        return fmt::format("{} is not a whole pending golden file: {}", path.string(), *why);
    }
    // The record's strings are copies made by parse_pending, so the file's text can be moved out
    // as well.
    return PendingRead{std::move(std::get<PendingRecord>(parsed)), std::move(text)};
}

// A missing golden file is no error: the state comes back with no hash, content or error set. Any
// other obstacle sets `error` alone, and a file that was read sets `content` and `hash`.
GoldenState golden_state(const fs::path& golden_file) {
    GoldenState state;
    const FileKind kind = file_kind(golden_file);
    if (kind == FileKind::missing) {
        return state;
    }
    if (kind != FileKind::regular) {
        state.error = fmt::format("{} {}", golden_file.string(), kind_sentence(kind));
        return state;
    }
    auto content = read_file(golden_file);
    if (const auto* error = std::get_if<std::error_code>(&content)) {
        state.error = fmt::format("{} cannot be read: {}", golden_file.string(), error->message());
        return state;
    }
    state.content = std::move(std::get<std::string>(content));
    // Hashed from `state.content`, because the string in `content` has just been moved from.
    state.hash = sha256_hex(*state.content);
    return state;
}

}  // namespace golden
