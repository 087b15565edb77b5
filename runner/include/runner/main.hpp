// The entry point a test program calls with its arguments and its registry.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/setting.hpp"
#include "runner/test_entry.hpp"

namespace runner {

struct Program {
    Registry registry;            // sorted by name: a table, or runner::registered_tests()
    std::string_view env_prefix;  // prefix of the runner's environment variables, e.g. "GOLDEN_"
    std::vector<NumberSetting> number_settings = {};  // the program's own, checked at run start
    // The program's other settings, checked at run start after the number settings: a text
    // stops the run as "error: {text}" on standard error, status 101.
    std::function<std::optional<std::string>()> check_settings = {};
    // Words the one-time backtrace note ends with, after a comma: where else a failure can say
    // more ("or with `X=1` to …"). Empty: the note alone.
    std::string failure_note = {};
};

// Parses the arguments, lists or runs the selected tests and returns the exit status:
// 0 when no selected test failed, 101 otherwise (and for command-line and I/O errors). A stop
// request (Ctrl-C, SIGTERM, SIGHUP) ends the running tests' tool runs, waits for the tests to
// unwind, and ends the process by the same signal.
int main(int argc, char** argv, const Program& program);

}  // namespace runner
