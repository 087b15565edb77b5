// The checks a launch passes before any system call, the same on every system.
#pragma once

#include "platform/process.hpp"

namespace platform {

// Throws std::system_error before anything starts: an empty program is a program that does not
// exist; a NUL in the program, an argument, an override or the working directory, or an override
// name that is empty or holds '=', is an invalid argument.
void check_launch(const ProcessLaunch& launch);

}  // namespace platform
