// A test that ends the whole process (std::exit, std::quick_exit, std::terminate, std::abort, an
// exception that leaves a thread) still gets its report. The ending thread hands the driver the
// test's output with a failure report and waits, up to a bound, while the driver completes every
// report (the summary, the JSON run end, the JUnit document); then the process ends as it was
// going to, and never with the status of a run that finished.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/test_execution.hpp"
#include "runner/test_entry.hpp"

namespace runner {

// What the ending thread hands over: its test (null when no test can be named) and that test's
// output, ending with the failure report.
struct TestEnding {
    const TestEntry* entry = nullptr;
    std::string captured;
    std::string report;  // the failure report at the end of `captured`
    std::string how;     // "std::abort", as the line on standard error says it
    // What the other tests running then had written: they will not finish.
    std::vector<RunningOutput> unfinished = {};
};

// While a run is on, `post` hands an ending to the driver, which must complete the reports and
// call reports_completed(). Cleared (nullptr) when the run is over.
void set_ending_receiver(std::function<void(TestEnding)> post);
void reports_completed();

// Installs the handlers of std::exit, std::quick_exit and SIGABRT for runs; once per process. They
// act in this process only: in a child that a test forks they do nothing.
void install_ending_handlers();

// The ending on the calling thread: the failure report of `message` (when empty: "the test ended
// the process by {how}", or "a thread of no test …" when no test can be named) for the test running
// there (or, from a thread that runs none, the one test running), the driver's completed reports
// when a run can give them, else the output and the report on the console; then the line naming the
// test and `how` on standard error, every child process ended and every temporary path removed.
// Returns false when another ending has already begun or the caller is a forked child (the caller
// just goes on ending).
bool report_ending(std::string_view how, std::string_view message);

}  // namespace runner
