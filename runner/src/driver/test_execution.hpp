// Runs one test body on the calling thread and turns its end into an outcome.
#pragma once

#include <string_view>

#include "core/options.hpp"
#include "report/report.hpp"
#include "runner/test_entry.hpp"

namespace runner {

// Attaches a fresh capture unless no_capture is set, calls the body through its termination
// check, writes the failure report into the capture, and applies the expected-failure and
// time-limit rules. `thread_name` is what the failure report calls the thread.
CompletedTest execute_test(const TestEntry& entry, const RunOptions& options,
                           std::string_view thread_name);

// Runs the actions registered with at_thread_exit on the calling thread, reporting a failure as
// the test's would be (its capture is gone by then: the report goes to standard error).
// Returns false when one of them failed.
bool run_thread_exit_actions(const TestEntry& entry, std::string_view thread_name);

// Installs the hook for a failure that aborts instead of unwinding (one raised in a noexcept
// function): the failing test's captured output is written to standard output and flushed, then
// its failure report to standard error, every tool run is ended, and the process aborts.
void install_abort_hook();

// Measures a benchmark body; without `measure` runs it once as a test would.
BenchSamples measure_benchmark(const TestEntry& entry);

}  // namespace runner
