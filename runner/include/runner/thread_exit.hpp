// Work a test leaves for the end of its thread, run there once the test's body has ended and
// before its result is reported. A failure raised here still fails a test that passed.
#pragma once

#include <functional>

namespace runner {

void at_thread_exit(std::function<void()> action);

}  // namespace runner
