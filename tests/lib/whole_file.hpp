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

// Creates the missing directories of `relative` inside `base`, which must exist: once `base` is
// gone (an early end removed it), nothing is made in its place.
std::error_code create_directories_inside(const std::filesystem::path& base,
                                          const std::filesystem::path& relative);

// The file's bytes, unchanged.
std::variant<std::string, std::error_code> read_file(const std::filesystem::path& path);

}  // namespace golden
