// The orderly stop of a run: a stop request ends every tool run, keeps new tests from starting
// and wakes the driver, which waits for the running tests to unwind and then ends the process
// by the same signal.
#pragma once

#include <functional>

namespace runner {

// Call once at start, before any test thread exists.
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

// Writes the line naming the signal and ends the process by it.
[[noreturn]] void end_interrupted_run(int signal);

}  // namespace runner
