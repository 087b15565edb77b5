// at_thread_exit keeps a list per thread; the driver runs it before the thread's result is
// posted.
#include "driver/thread_exit.hpp"

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "driver/test_context.hpp"
#include "driver/test_execution.hpp"
#include "runner/assert.hpp"
#include "runner/thread_exit.hpp"

namespace runner {
namespace {

// A plain pointer for the reason the capture's is one (driver/capture.cpp), made on first use
// and freed once the actions have run.
thread_local std::vector<std::function<void()>>* t_exit_actions = nullptr;

}  // namespace

void at_thread_exit(std::function<void()> action) {
    if (t_exit_actions == nullptr) {
        t_exit_actions = new std::vector<std::function<void()>>();
    }
    t_exit_actions->push_back(std::move(action));
}

void run_thread_exit_actions(CompletedTest& completed, std::string_view thread_name) {
    if (t_exit_actions == nullptr) {
        return;
    }
    // The thread still works for its test: an action that ends the process is the test's (its
    // output, the capture being closed, goes to the console).
    const auto test = std::make_shared<TestContext>();
    test->entry = completed.entry;
    test->thread_name = thread_name;
    test->own_thread = std::this_thread::get_id();
    const RunningOnThisThread running(*test);
    bool clean = true;
    while (t_exit_actions != nullptr) {
        const std::unique_ptr<std::vector<std::function<void()>>> actions(
            std::exchange(t_exit_actions, nullptr));
        for (auto& action : *actions) {
            try {
                action();
            } catch (const TestSkipped& skipped) {
                if (completed.outcome.kind == TestOutcome::Kind::ok) {
                    completed.outcome = {TestOutcome::Kind::ignored, skipped.reason(), {}};
                }
            } catch (...) {
                clean = false;
                report_current_exception(*completed.entry, thread_name);
            }
        }
    }
    if (!clean && completed.outcome.kind == TestOutcome::Kind::ok) {
        completed.outcome = {
            TestOutcome::Kind::failed_with_message, "panicked after reporting success", {}};
    }
}

}  // namespace runner
