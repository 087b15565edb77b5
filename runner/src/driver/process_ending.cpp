// The ending thread and the driver meet once: the ending posts, the driver completes the reports
// and says so, the ending goes on. Whatever fails on the way, the ending waits a bounded time.
#include "driver/process_ending.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "driver/capture.hpp"
#include "driver/early_end.hpp"
#include "driver/exit_status.hpp"
#include "driver/failure_report.hpp"
#include "driver/test_context.hpp"
#include "driver/test_execution.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "platform/stdio_divert.hpp"
#include "platform/thread.hpp"

namespace runner {
namespace {

// How long the ending waits for the reports: a driver stuck in a write nobody reads must not
// keep the process alive.
constexpr std::chrono::seconds kReportWait{5};

// Leaked on purpose: an ending can come while the process's static destructors run.
struct Meeting {
    std::mutex mutex;
    std::condition_variable completed_signal;
    std::function<void(TestEnding)> post;
    std::thread::id driver_thread;
    bool completed = false;
};

Meeting& meeting() {
    static Meeting* const shared = new Meeting;
    return *shared;
}

std::atomic<bool> g_ending{false};
// The process whose run the handlers serve: a child that a test forks inherits them, and must
// end as it would outside the runner, touching none of its parent's files.
std::atomic<int> g_run_process{0};

bool in_run_process() {
    return g_run_process.load() == platform::current_process_id();
}

// True when the driver completed the reports in time.
bool hand_to_driver(TestEnding ending) {
    Meeting& m = meeting();
    std::unique_lock lock(m.mutex);
    if (!m.post || std::this_thread::get_id() == m.driver_thread) {
        return false;
    }
    m.post(std::move(ending));
    return m.completed_signal.wait_for(lock, kReportWait, [&m] { return m.completed; });
}

bool run_on() {
    Meeting& m = meeting();
    const std::lock_guard lock(m.mutex);
    return static_cast<bool>(m.post);
}

void on_exit_during_run() {
    // The runner's own return from main passes here too, with no run on.
    if (!in_run_process() || !run_on()) {
        return;
    }
    report_ending("std::exit or std::quick_exit", {});
    std::_Exit(kFailureStatus);
}

extern "C" void on_abort_signal(int) {
    if (!in_run_process()) {
        return;
    }
    // After this returns, std::abort ends the process by the signal, as it was going to.
    report_ending("std::abort", {});
}

}  // namespace

void set_ending_receiver(std::function<void(TestEnding)> post) {
    Meeting& m = meeting();
    const std::lock_guard lock(m.mutex);
    m.post = std::move(post);
    m.driver_thread = std::this_thread::get_id();
    m.completed = false;
}

void reports_completed() {
    Meeting& m = meeting();
    {
        const std::lock_guard lock(m.mutex);
        m.completed = true;
    }
    m.completed_signal.notify_all();
}

void install_ending_handlers() {
    static const bool installed = [] {
        g_run_process = platform::current_process_id();
        std::atexit(&on_exit_during_run);
#if !defined(_WIN32)
        // The C library of mingw-w64 has no std::quick_exit handlers.
        std::at_quick_exit(&on_exit_during_run);
#endif
        std::signal(SIGABRT, &on_abort_signal);
        return true;
    }();
    (void)installed;
}

bool report_ending(std::string_view how, std::string_view message) {
    if (!in_run_process() || g_ending.exchange(true)) {
        return false;
    }
    const TestOnThread test = current_running_test();
    std::string thread_name = "<unnamed>";
    std::string location = "<unknown>";
    if (test.entry != nullptr) {
        thread_name = test.on_its_own_thread ? std::string(test.thread_name) : "<unnamed>";
        location = declaration_location(*test.entry);
    }
    TestEnding ending;
    ending.entry = test.entry;
    ending.how = how;
    if (test.capture != nullptr) {
        ending.captured = test.capture->take();
    }
    ending.unfinished = take_running_outputs(test.entry);
    // What this thread writes from here on (the runtime's own words on std::terminate) goes to
    // the console.
    set_thread_test(nullptr);
    const std::string said =
        !message.empty()
            ? std::string(message)
            : fmt::format("{} ended the process by {}",
                          test.entry != nullptr ? "the test" : "a thread of no test", how);
    ending.report =
        failure_report(thread_name, platform::current_thread_os_id(), location, said, {});
    ending.captured += ending.report;
    std::FILE* const out = platform::console_stdout();
    const std::string shown = ending.captured;
    if (!hand_to_driver(std::move(ending))) {
        std::fwrite(shown.data(), 1, shown.size(), out);
    }
    std::fflush(out);
    platform::write_to_standard_error(
        test.entry != nullptr
            ? fmt::format("error: the test `{}` ended the process by {} before the run finished\n",
                          test.entry->name, how)
            : fmt::format("error: a thread of no test ended the process by {} before the run "
                          "finished\n",
                          how));
    platform::cancel_all_children();
    remove_remaining_temp_paths();
    std::fflush(platform::console_stderr());
    return true;
}

}  // namespace runner
