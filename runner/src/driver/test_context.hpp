// The test a thread works for: the test's own thread and every thread it starts with
// runner::start_thread carry it, so that a failure on any of them is the test's.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "runner/test_entry.hpp"

namespace runner {

struct TestContext : std::enable_shared_from_this<TestContext> {
    const TestEntry* entry = nullptr;
    std::string_view thread_name;            // of the test's own thread
    std::atomic<bool> thread_failed{false};  // a thread it started failed
    // A thread it started skipped the test (runner::skip), with this reason; the first one holds.
    void note_skip(const std::string& reason) {
        const std::lock_guard lock(skip_mutex);
        if (!skip_reason) {
            skip_reason = reason;
        }
    }
    std::optional<std::string> skip() {
        const std::lock_guard lock(skip_mutex);
        return skip_reason;
    }

  private:
    std::mutex skip_mutex;
    std::optional<std::string> skip_reason;
};

// The calling thread's test, or null. A plain pointer, as the capture's (driver/capture.cpp).
TestContext* thread_test();
void set_thread_test(TestContext* test);

}  // namespace runner
