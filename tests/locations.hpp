// Where golden_live finds its inputs: the project, the golden files and the tool under test.
#pragma once

#include <filesystem>
#include <string>

namespace golden {

// Where the project and its golden files are, fixed at build time.
std::filesystem::path project_root();
std::filesystem::path golden_dir();

// QUORL_BINARY when set to valid Unicode (taken as is, even empty), else the bundled build.
std::string tool_path();

}  // namespace golden
