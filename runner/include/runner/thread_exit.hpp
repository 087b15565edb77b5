// Work a test leaves for the end of its thread, run after the test's result has been reported
// (as thread-local clean-up would be). A failure raised here still fails the test.
#pragma once

#include <functional>

namespace runner {

void at_thread_exit(std::function<void()> action);

}  // namespace runner
