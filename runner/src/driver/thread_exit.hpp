// The actions a test left with at_thread_exit, run on its thread once its outcome is decided.
#pragma once

#include <string_view>

#include "report/report.hpp"

namespace runner {

// Runs the calling thread's actions until none are left (an action may register more). A failing
// one is reported as the test's failure would be, on standard error since the test's capture is
// closed by then, and turns a passed test into "panicked after reporting success".
void run_thread_exit_actions(CompletedTest& completed, std::string_view thread_name);

}  // namespace runner
