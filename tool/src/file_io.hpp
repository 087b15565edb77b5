// Reading whole files and replacing them atomically, so a reader never sees half a file and a
// failed write never destroys what was there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorl {

// The file's bytes, or nullopt when nothing exists at the path; throws ToolError when something
// is there but cannot be read as a regular file.
std::optional<std::string> read_file_if_exists(const std::filesystem::path& path);

// Writes the bytes to a fresh temporary file beside the target and renames it over the target.
// Creates missing parent directories. Throws ToolError; the temporary file never outlives a
// failure.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace quorl
