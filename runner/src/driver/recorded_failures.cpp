// The non-fatal checks' failures, kept by the test they belong to.
#include "driver/test_context.hpp"
#include "runner/expect.hpp"

namespace runner::detail {

void record_failure(const TestFailure& failure) {
    if (TestContext* const test = thread_test()) {
        test->record(failure);
        return;
    }
    throw failure;  // no test to keep it for: it fails as the assert_ twin would
}

}  // namespace runner::detail
