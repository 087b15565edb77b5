// Where golden_live finds its golden files and its default tool once installed: beside its own
// executable, by relative paths fixed at build time. Run from its build directory it keeps using
// the project's own files and the tool of the same build.
#pragma once

#include <filesystem>
#include <optional>

namespace golden {

// The installed executable's directory; nothing when the program runs from its build directory
// (or cannot tell where it is).
std::optional<std::filesystem::path> installed_bin_dir();

// The golden files and the default tool of an installation whose executables are in `bin_dir`.
std::filesystem::path installed_golden_dir(const std::filesystem::path& bin_dir);
std::filesystem::path installed_tool(const std::filesystem::path& bin_dir);
// The scenario files of such an installation, beside its golden files; there may be none.
std::filesystem::path installed_scenario_dir(const std::filesystem::path& bin_dir);

}  // namespace golden
