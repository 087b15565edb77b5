// Where golden_live finds its inputs: the project, the golden files and the tool under test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace golden {

// Where the project and its golden files are, fixed at build time; GOLDEN_DIR chooses other
// golden files.
std::filesystem::path project_root();
std::filesystem::path golden_dir();

// QUORL_BINARY when set to valid Unicode (taken as is, even empty), else the bundled build.
std::string tool_path();

// Where the default tool is looked for when QUORL_BINARY is not set, each with why: the tool of
// this build, and the one installed beside golden_live.
std::vector<std::pair<std::filesystem::path, std::string>> default_tool_places();

// With QUORL_BINARY not set and no tool where the default points, the line that says so and
// names every place looked in (a copied build directory reads as an installation); else nothing.
std::optional<std::string> missing_default_tool_warning();

}  // namespace golden
