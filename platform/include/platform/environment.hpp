// The process environment and facts about its standard streams.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The raw bytes of an environment variable, or nothing when it is not set.
std::optional<std::string> get_env(std::string_view name);

bool stdout_is_terminal();

}  // namespace platform
