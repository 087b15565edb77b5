// Runs one test body on the calling thread and turns its end into an outcome.
#pragma once

#include <string>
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

// How a body ended.
struct BodyEnd {
    bool failed = false;
    bool message_is_text = true;
    std::string message;    // the failure message, when text; a skip's reason
    std::string type_name;  // the thrown type, when not text
    bool skipped = false;   // by runner::skip
};

// Reports the exception being handled (call it only inside a catch block) as the test's failure,
// for bodies and at-thread-exit actions alike, and says how the body ended by it.
BodyEnd report_current_exception(const TestEntry& entry, std::string_view thread_name);

// Installs the hook for a failure that aborts instead of unwinding (one raised in a noexcept
// function): the failing test's captured output is written to standard output and flushed, then
// its failure report to standard error, every tool run is ended, and the process aborts.
void install_abort_hook();

}  // namespace runner
