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

// Read only while runner::main runs: the program and what it views (the registry, see
// test_entry.hpp for its entries; the prefix; the settings' names) must outlive that call, and
// the hooks are called on the thread that called it.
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
    // Called once a run that passed those checks has ended, whatever its status, just before
    // runner::main returns it: not after a listing, the help or a run stopped at its start, nor
    // when the process ends by a stop request's signal.
    std::function<void()> on_run_end = {};
};

// Parses the arguments (as UTF-8 on every system: on Windows the process's own argv is read
// again from the wide command line, any other argv is taken as UTF-8 as given), lists or runs
// the selected tests and returns the exit status:
// 0 when no selected test failed, 101 otherwise (and for command-line and I/O errors). A stop
// request (Ctrl-C, SIGTERM, SIGHUP) ends the child processes the running tests started through
// the platform, waits for the tests to unwind, and ends the process by the same signal.
int main(int argc, char** argv, const Program& program);

}  // namespace runner
