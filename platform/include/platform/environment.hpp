// The process environment and facts about its standard streams.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The raw bytes of an environment variable, or nothing when it is not set.
std::optional<std::string> get_env(std::string_view name);

// Reads one environment variable as get_env does; injected so that tests need not touch the
// process environment.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

bool stdout_is_terminal();

// Keeps descriptors 0 to 2 taken: one that is closed at start is opened on the null device,
// read-only, so no file opened later takes its place and a report written there fails instead of
// landing in that file. On Windows the C streams are also put in binary mode (no CR LF).
void occupy_closed_standard_streams();

// Writes straight to the process's standard error, past any capture of the C or C++ streams:
// for notes about the run itself. Errors are ignored.
void write_to_standard_error(std::string_view text);

}  // namespace platform
