// The test a thread works for: the test's own thread and every thread it starts with
// runner::start_thread carry it, so that a failure or an output on any of them is the test's.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "driver/capture.hpp"
#include "runner/assert.hpp"
#include "runner/test_entry.hpp"

namespace runner {

// Shared by the test's own thread and the threads it starts, which may outlive the test.
struct TestContext : std::enable_shared_from_this<TestContext> {
    const TestEntry* entry = nullptr;
    std::string_view thread_name;            // of the test's own thread
    std::thread::id own_thread;              // the test's own thread
    std::unique_ptr<CaptureBuffer> capture;  // null when output goes to the console
    std::atomic<bool> thread_failed{false};  // a thread it started failed
    // A thread it started skipped the test (runner::skip), with this reason; the first one holds.
    void note_skip(const std::string& reason) {
        const std::lock_guard lock(mutex_);
        if (!skip_reason) {
            skip_reason = reason;
        }
    }
    std::optional<std::string> skip() {
        const std::lock_guard lock(mutex_);
        return skip_reason;
    }

    // A non-fatal check failed on one of its threads (runner/expect.hpp): kept, in order, for
    // the end of the test.
    void record(const TestFailure& failure) {
        const std::lock_guard lock(mutex_);
        recorded_.push_back(failure);
        if (!first_recorded_) {
            first_recorded_ = failure;
        }
    }
    // The failures recorded since the last call.
    std::vector<TestFailure> take_recorded() {
        const std::lock_guard lock(mutex_);
        return std::exchange(recorded_, {});
    }
    // The first failure ever recorded, when one was, and the reports written for all of them.
    std::optional<TestFailure> first_recorded() {
        const std::lock_guard lock(mutex_);
        return first_recorded_;
    }
    void add_recorded_report(const std::string& report) {
        const std::lock_guard lock(mutex_);
        recorded_reports_ += report;
    }
    std::string recorded_reports() {
        const std::lock_guard lock(mutex_);
        return recorded_reports_;
    }

  private:
    std::mutex mutex_;
    std::optional<std::string> skip_reason;
    std::vector<TestFailure> recorded_;
    std::optional<TestFailure> first_recorded_;
    std::string recorded_reports_;
};

// The calling thread's test, or null. A plain pointer: a thread-local object with a destructor
// is destroyed after the thread's storage is released on some systems (mingw-w64), and a thread
// then pays no thread-exit registration for it. Whoever sets it keeps the test alive while it is
// set.
TestContext* thread_test();
void set_thread_test(TestContext* test);

}  // namespace runner
