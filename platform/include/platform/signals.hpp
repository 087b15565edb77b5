// Requests to stop the program (Ctrl-C, termination, hang-up) turned into an orderly stop, and
// writes to a pipe that nobody reads turned into errors instead of the end of the process.
#pragma once

#include <functional>
#include <string>

namespace platform {

// From now on a write to a closed pipe fails with an error instead of ending the process.
void turn_broken_pipes_into_errors();

// Call once, before any other thread starts. From then on the first stop request calls `on_stop`
// with its signal number on a thread of its own; a second one ends the process at once by that
// signal. Broken pipes are turned into errors as well.
void install_stop_handling(std::function<void(int signal)> on_stop);

// "SIGINT", "SIGTERM", "SIGHUP", or "signal N" for one without a name.
std::string signal_name(int signal);

// Ends the process by `signal` with the signal's default action, so that whoever started it
// sees how it ended.
[[noreturn]] void end_by_signal(int signal);

}  // namespace platform
