// The test a thread works for: the test's own thread and every thread it starts with
// runner::start_thread carry it, so that a failure or an output on any of them is the test's.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>
#include <thread>

#include "driver/capture.hpp"
#include "runner/test_entry.hpp"

namespace runner {

// Shared by the test's own thread and the threads it starts, which may outlive the test.
struct TestContext : std::enable_shared_from_this<TestContext> {
    const TestEntry* entry = nullptr;
    std::string_view thread_name;            // of the test's own thread
    std::thread::id own_thread;              // the test's own thread
    std::unique_ptr<CaptureBuffer> capture;  // null when output goes to the console
    std::atomic<bool> thread_failed{false};  // a thread it started failed
};

// The calling thread's test, or null. A plain pointer: a thread-local object with a destructor
// is destroyed after the thread's storage is released on some systems (mingw-w64), and a thread
// then pays no thread-exit registration for it. Whoever sets it keeps the test alive while it is
// set.
TestContext* thread_test();
void set_thread_test(TestContext* test);

}  // namespace runner
