// The checks a launch passes before any system call, the same on every system.
#pragma once

#include <string_view>

#include "platform/process.hpp"

namespace platform {

// Throws std::system_error (invalid_argument) when `text` holds a NUL byte, naming `what`.
void reject_nul(std::string_view text, std::string_view what);

// An empty program is a program that does not exist; a NUL in the program, an argument or an
// override, or an override name that is empty or holds '=', is an invalid argument.
void check_launch(const ProcessSpec& launch);

}  // namespace platform
