// Whole-file reads and atomic replacement.
#include "file_io.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "tool_error.hpp"

namespace quorl {
namespace {

// Only the target's file name goes in, and the caller adds the directory: "a/live_context.md"
// gives ".live_context.md.tmp-" and eight random characters.
std::string temp_name_for(const std::filesystem::path& target) {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // Both bounds are inclusive, so the last index is 35 for the 36 characters.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += alphabet[pick(device)];
    }
    return fmt::format(".{}.tmp-{}", target.filename().string(), suffix);
}

}  // namespace

std::optional<std::string> read_file_if_exists(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Tested before ec, because a missing file can set ec as well; the other order would turn
    // "nothing there" into an error.
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    if (ec) {
        throw ToolError(fmt::format("cannot read {}: {}", path.string(), ec.message()));
    }
    if (status.type() != std::filesystem::file_type::regular) {
        throw ToolError(fmt::format("cannot read {}: not a regular file", path.string()));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ToolError(fmt::format("cannot open {}", path.string()));
    }
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw ToolError(fmt::format("cannot read {}", path.string()));
    }
    return content;
}

void write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    const auto dir = path.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        throw ToolError(fmt::format("cannot create {}: {}", dir.string(), ec.message()));
    }
    // "x" makes the open exclusive, so two writers never share a temporary file.
    std::filesystem::path temp;
    std::FILE* file = nullptr;
    // Each try draws a new name. Any failed open uses up a try, not just a name already taken, so
    // an unwritable directory ends in the error below after 16.
    for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
        temp = dir / temp_name_for(path);
        file = std::fopen(temp.c_str(), "wbx");
    }
    if (file == nullptr) {
        throw ToolError(fmt::format("cannot create a temporary file in {}", dir.string()));
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // Closed even after a short write. The result counts too, since buffered bytes may reach the
    // file only here and a full disk can show up this late.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::filesystem::remove(temp, ec);
        throw ToolError(fmt::format("cannot write {}", temp.string()));
    }
    // The temporary file is in the target's own directory, which keeps the rename within one file
    // system. Until it succeeds, the old content stays in place.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        // Saved first because the remove below reuses ec and would overwrite the reason.
        const auto message = ec.message();
        std::filesystem::remove(temp, ec);
        throw ToolError(fmt::format("cannot replace {}: {}", path.string(), message));
    }
}

}  // namespace quorl
