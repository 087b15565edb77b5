// Child processes with all three standard streams piped, drained by reader threads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct ProcessSpec {
    std::string program;            // started as given: a path, or a name the platform searches
    std::vector<std::string> args;  // after the program name
    std::vector<std::pair<std::string, std::string>> env_overrides;  // set or replaced in the child
    std::optional<std::filesystem::path> working_dir;                // the parent's when absent
};

struct ProcessResult {
    std::optional<int> exit_code;  // absent when the child ended without one (killed by a signal)
    int signal = 0;                // the signal that ended it, when there is no exit code
    std::string out;               // every byte written to standard output
    std::string err;               // every byte written to standard error
};

// Starts the child with empty standard input, drains both output pipes at once, and waits for
// it without a time limit. Throws std::system_error when it cannot be started or waited for.
// A read error on a pipe yields that stream's bytes as empty; it is not an error.
ProcessResult run_and_capture(const ProcessSpec& launch);

}  // namespace platform
