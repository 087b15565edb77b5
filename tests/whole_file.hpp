// Whole-file reads and writes that keep the OS error code of a failure, for the fixtures and
// golden files of golden_live.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace golden {

// Creates or replaces the file with exactly `bytes`.
std::error_code write_file(const std::filesystem::path& path, std::string_view bytes);

// The file's bytes, unchanged.
std::variant<std::string, std::error_code> read_file(const std::filesystem::path& path);

}  // namespace golden
