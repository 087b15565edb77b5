// Requests to stop the program (Ctrl-C, termination, hang-up) turned into an orderly stop, and
// writes to a pipe that nobody reads turned into errors instead of the end of the process.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace platform {

// From now on a write to a closed pipe fails with an error instead of ending the process.
void turn_broken_pipes_into_errors();

// Call first thing in main, before any other thread exists: stop requests that come from now on
// wait for install_stop_handling or release_stop_requests instead of ending the process half set
// up, and none is lost.
void hold_stop_requests();

// For a program that will not install stop handling (it has nothing to clean up): stop requests
// held so far, and any later one, end the process at once by their signal's default action; one
// ignored when the program started stays ignored. Call from the thread that held them. Does
// nothing once install_stop_handling has run.
void release_stop_requests();

enum class StopRequest {
    first,     // the first one: the program stops in its own time
    repeated,  // a later one: the process ends by its signal as soon as on_stop returns
    overdue,   // the first one has not ended the process in time: the same, by its signal
};

// Call once, before any other thread starts. From then on every stop request calls `on_stop` with
// its signal on a thread of its own; when the first has not ended the process `overdue_after`
// later, on_stop is called again for it as overdue. A stop signal that was ignored when the
// program started (as under nohup) stays ignored. Broken pipes are turned into errors as well.
void install_stop_handling(std::function<void(int signal, StopRequest request)> on_stop,
                           std::chrono::milliseconds overdue_after);

// "SIGINT", "SIGTERM", "SIGHUP", or "signal N" for one without a name.
std::string signal_name(int signal);

// Ends the process by `signal` with the signal's default action, so that whoever started it
// sees how it ended.
[[noreturn]] void end_by_signal(int signal);

}  // namespace platform
