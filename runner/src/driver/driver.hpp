// Runs the selected tests on named worker threads and drives the formatter from the calling
// thread, which blocks on the result queue and never polls.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/options.hpp"
#include "driver/early_end.hpp"
#include "platform/thread.hpp"
#include "report/report.hpp"
#include "report/run_log.hpp"
#include "runner/test_entry.hpp"

namespace runner {

struct DriverSettings {
    std::size_t threads = 1;  // 1 runs serially
    // When a started test earns its one-time notice; only tests change it.
    std::chrono::nanoseconds long_running_after = std::chrono::seconds(60);
    // The worker stack-size setting, read when the first worker starts; not a number: 2 MiB.
    std::function<std::optional<std::string>()> stack_size_setting;
    // How long tests left running by an early end (fail-fast, an error while reporting, a stop
    // request) get to unwind, ending their child processes and removing their temporary paths,
    // before the process ends anyway.
    std::chrono::nanoseconds early_end_wait = kEarlyEndWait;
    // Starts a worker thread; tests replace it to see what a refused start does.
    std::function<platform::NamedThread(const std::string& name, std::size_t stack_size,
                                        std::function<void()> body)>
        start_worker = &platform::NamedThread::start;
};

struct RunResult {
    bool success = false;
    // Tests left running (by fail_fast or a stop request) did not unwind in time; their threads
    // end with the process, which must remove their temporary paths itself.
    bool abandoned_tests = false;
    // The signal that stopped the run; the formatter's run_interrupted was called instead of
    // end_of_run.
    int interrupted_by = 0;
    std::size_t selected = 0;  // tests and benchmarks selected
};

RunResult run_tests(Registry registry, const RunOptions& options, Formatter& formatter, RunLog* log,
                    const DriverSettings& settings);

}  // namespace runner
