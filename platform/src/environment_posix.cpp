// Environment variables and terminal detection on POSIX systems.
#include "platform/environment.hpp"

#include <unistd.h>

#include <cstdlib>

namespace platform {

std::optional<std::string> get_env(std::string_view name) {
    // A name with '=' or NUL cannot be a variable's name; getenv would match the wrong entry.
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

bool stdout_is_terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace platform
