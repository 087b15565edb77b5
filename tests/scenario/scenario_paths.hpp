// The paths a scenario file names inside the sandbox home: relative, and never leaving it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace golden::scenario {

// Why `path` cannot name a place inside the home ("is absolute", "leaves the sandbox home
// through `..`", "is empty"); nothing when it can. Both separators count, on every system, so
// that a file means the same wherever it runs.
std::optional<std::string> path_refusal(std::string_view path);

// An accepted path with '/' between its parts and no empty or `.` parts.
std::string normal_relative_path(std::string_view path);

// One file name: not empty, not `.` or `..`, no separator.
bool is_plain_name(std::string_view name);

}  // namespace golden::scenario
