// The call stack of the calling thread, as text for failure reports.
#pragma once

#include <string>

namespace platform {

// One frame per line, innermost first, starting with the caller of this function; function names
// are demangled where the program's symbols allow. Empty when the stack cannot be read.
std::string current_backtrace();

}  // namespace platform
