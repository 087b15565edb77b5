// The last steps of a run that ends early (fail-fast, an error while reporting, a stop request,
// an abort): tests still running end with the process, and every temporary path the process
// still lists (the tests' temporary directories, the report's temporary file) is removed before it
// goes.
#pragma once

#include <chrono>

namespace runner {

// How long tests still running at an early end get to unwind (ending their child processes and
// removing their temporary paths themselves) before the process ends anyway.
inline constexpr std::chrono::seconds kEarlyEndWait{5};

// The driver gave up waiting for tests that still run: the process must end without its static
// destructors, which those tests could still meet.
void note_tests_left_running();
// Whether tests were left running since the last call, which clears the note.
bool take_tests_left_running();

// Refuses new temporary paths from now on (the process ends next), removes every one still
// listed and names each one that cannot be removed on
// standard error: "warning: the {what} {path} could not be removed: {error}". Safe from any
// thread, at the same time as the paths' owners.
void remove_remaining_temp_paths();

// At the end of a run: removes the temporary paths whose owners found no free descriptor while
// other tests held them, naming on standard error, as above, each one that cannot be removed.
void remove_deferred_temp_paths();

}  // namespace runner
