// The orderly stop of a run: a stop request ends every child process, keeps new tests from starting
// and wakes the driver, which gives the running tests a bounded time to unwind and then ends the
// process by the same signal. A second request ends it at once.
#pragma once

#include <functional>

namespace runner {

// Call before any other thread exists, with stop requests held since the start: it takes over
// any request held so far. Only a run needs it; a listing has nothing to clean up.
void install_interruption_handling();

// The signal that asked the run to stop, or 0 while none did.
int interruption_signal();

// While alive, `wake` is called when a stop request comes (from another thread).
class InterruptionWaker {
  public:
    explicit InterruptionWaker(std::function<void()> wake);
    ~InterruptionWaker();
    InterruptionWaker(const InterruptionWaker&) = delete;
    InterruptionWaker& operator=(const InterruptionWaker&) = delete;
};

// Removes what the run left, writes the line naming the signal and ends the process by it.
[[noreturn]] void end_interrupted_run(int signal);

}  // namespace runner
