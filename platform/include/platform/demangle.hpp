// Readable C++ names from the compiler's mangled ones, for backtraces and exception types.
#pragma once

#include <string>

namespace platform {

// The demangled form of `name` ("std::runtime_error" for "St13runtime_error"), or `name` itself
// when it is not a mangled name.
std::string demangle(const char* name);

}  // namespace platform
