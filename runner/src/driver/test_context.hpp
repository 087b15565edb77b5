// The test a thread works for: the test's own thread and every thread it starts with
// runner::start_thread carry it, so that a failure on any of them is the test's.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/assert.hpp"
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

    // A non-fatal check failed on one of its threads (runner/expect.hpp): kept, in order, for
    // the end of the test.
    void record(const TestFailure& failure) {
        const std::lock_guard lock(skip_mutex);
        recorded_.push_back(failure);
        if (!first_recorded_) {
            first_recorded_ = failure;
        }
    }
    // The failures recorded since the last call.
    std::vector<TestFailure> take_recorded() {
        const std::lock_guard lock(skip_mutex);
        return std::exchange(recorded_, {});
    }
    // The first failure ever recorded, when one was, and the reports written for all of them.
    std::optional<TestFailure> first_recorded() {
        const std::lock_guard lock(skip_mutex);
        return first_recorded_;
    }
    void add_recorded_report(const std::string& report) {
        const std::lock_guard lock(skip_mutex);
        recorded_reports_ += report;
    }
    std::string recorded_reports() {
        const std::lock_guard lock(skip_mutex);
        return recorded_reports_;
    }

  private:
    std::mutex skip_mutex;
    std::optional<std::string> skip_reason;
    std::vector<TestFailure> recorded_;
    std::optional<TestFailure> first_recorded_;
    std::string recorded_reports_;
};

// The calling thread's test, or null. A plain pointer, as the capture's (driver/capture.cpp).
TestContext* thread_test();
void set_thread_test(TestContext* test);

}  // namespace runner
