// What the directory handles of every system share.
#include "dir_handle_shared.hpp"

#include <fmt/format.h>

#include <random>

#include "tool_error.hpp"

namespace quorl {

std::string path_text(const std::filesystem::path& path) {
    // In C++20 u8string() yields char8_t, hence the copy into a plain string; string() would use
    // the ANSI code page on Windows.
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::filesystem::path path_of_text(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

void refuse_kind(const std::filesystem::path& path, EntryKind kind, std::string_view expected) {
    // Links are told apart first, so `expected` goes unused for them.
    if (kind == EntryKind::symlink) {
        throw ToolError(
            fmt::format("{} is a symbolic link; links are not followed", path_text(path)));
    }
    throw ToolError(fmt::format("{} is not {}", path_text(path), expected));
}

std::string temp_name_for(const std::string& target) {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // Both bounds are inclusive: 0 to 35 for the 36 characters.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += alphabet[pick(device)];
    }
    // "a.json" gives ".a.json.tmp-" and eight random characters. Nothing here checks that the name
    // is free; write_temp does, by creating with CREATE_NEW and retrying.
    return fmt::format(".{}.tmp-{}", target, suffix);
}

}  // namespace quorl
