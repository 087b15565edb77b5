// How golden_live's unit tests observe a test failure: the message a call ends with.
#include "failure_capture.hpp"

#include "runner/assert.hpp"

namespace golden {

std::optional<std::string> failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const runner::TestFailure& failure) {
        return failure.message();
    }
    return std::nullopt;
}

}  // namespace golden
