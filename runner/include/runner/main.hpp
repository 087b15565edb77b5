// The entry point a test program calls with its arguments and its registry.
#pragma once

#include <string_view>

#include "runner/test_entry.hpp"

namespace runner {

struct Program {
    Registry registry;            // sorted by name
    std::string_view env_prefix;  // prefix of the runner's environment variables, e.g. "GOLDEN_"
};

// Parses the arguments, lists or runs the selected tests and returns the exit status:
// 0 when no selected test failed, 101 otherwise (and for command-line and I/O errors).
int main(int argc, char** argv, const Program& program);

}  // namespace runner
