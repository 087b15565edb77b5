// How golden_live's unit tests observe a test failure: the message a call ends with.
#include "failure_capture.hpp"

#include <algorithm>
#include <stdexcept>

#include "golden_live.hpp"
#include "runner/assert.hpp"

namespace golden {

// Only a TestFailure becomes a message; any other exception passes through to the caller.
std::optional<std::string> failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const runner::TestFailure& failure) {
        return failure.message();
    }
    return std::nullopt;
}

std::optional<std::string> failure_of_test(std::string_view name) {
    const runner::Registry tests = registry();
    const auto entry = std::find_if(tests.begin(), tests.end(),
                                    [name](const runner::TestEntry& e) { return e.name == name; });
    if (entry == tests.end()) {
        // Thrown outside failure_of, because returning nothing for an unknown name would look just
        // like a test that passed.
        throw std::invalid_argument("no golden_live test named " + std::string(name));
    }
    return failure_of([&entry] { entry->body(); });
}

}  // namespace golden
