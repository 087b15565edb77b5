// Child processes with all three standard streams piped and drained, each in a group of its own
// that is ended with it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/captured_text.hpp"

namespace platform {

struct ProcessLaunch {
    std::string program;            // started as given: a path, or a name the platform searches
    std::vector<std::string> args;  // after the program name
    std::vector<std::pair<std::string, std::string>> env_overrides;  // set or replaced in the child
    std::optional<std::filesystem::path> working_dir;                // the parent's when absent
    // The child, with everything it started, is ended once it has lasted this long; none: no limit.
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt;
    // How long the output may stay open after the program exited; only a process that left the
    // child's group can hold it that long.
    std::chrono::milliseconds output_grace = std::chrono::seconds(1);
    // Windows: the args joined by single spaces exactly as given, for a program that reads its
    // command line by rules of its own (cmd /c); elsewhere args reach the child as they are anyway.
    bool verbatim_args = false;
};

struct ProcessResult {
    std::optional<int> exit_code;  // absent when the child ended without one (killed by a signal)
    int signal = 0;                // the signal that ended it, when there is no exit code
    CapturedText out;              // every byte written to standard output
    CapturedText err;              // every byte written to standard error
    bool timed_out = false;        // ended by the child's time limit
    // Output still open output_grace after the exit, held by a process outside the child's group;
    // the bytes read until then are kept.
    bool output_left_open = false;
};

// Starts the child in a process group of its own (a job on systems that have jobs) with empty
// standard input and no other inherited descriptor, drains both output pipes at once and waits
// for it (up to launch.time_limit). When the child exits, whatever it left running in its group is
// ended before the output is drained. Throws std::system_error when it cannot be started or
// waited for, and std::errc::operation_canceled once cancel_all_children was called. A read error
// on a pipe yields that stream's bytes as empty; it is not an error.
ProcessResult run_and_capture(const ProcessLaunch& launch);

// Ends every child in progress, with everything it started, and refuses every later start: for a
// program that stops early. Their run_and_capture calls throw std::errc::operation_canceled.
void cancel_all_children();

}  // namespace platform
