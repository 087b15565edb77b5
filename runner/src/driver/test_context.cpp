// The calling thread's test, set by the test's own thread and by the threads it starts.
#include "driver/test_context.hpp"

namespace runner {
namespace {

thread_local TestContext* t_test = nullptr;

}  // namespace

TestContext* thread_test() {
    return t_test;
}

void set_thread_test(TestContext* test) {
    t_test = test;
}

}  // namespace runner
