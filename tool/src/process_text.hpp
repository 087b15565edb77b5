// The tool's arguments and environment as UTF-8 text, the same on every system. On Windows they
// come from the wide command line and the wide environment, never through the ANSI code page,
// whose best-fit substitutes would turn a name into a look-alike of another.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorl {

// The arguments after the program's name. Throws ToolError for one that is not valid Unicode.
std::vector<std::string> process_arguments(int argc, char** argv);

// The current directory. On Windows in its long form (golden_live may hand a long one on by
// its short 8.3 name), extended-length (`\\?\`) when it is longer than plain paths may be.
std::filesystem::path process_directory();

// An environment variable's value, or nothing when it is not set. Throws ToolError for a value
// that is not valid Unicode.
std::optional<std::string> process_environment(const std::string& name);

}  // namespace quorl
