// Runs one test body on the calling thread and turns its end into an outcome.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/options.hpp"
#include "report/report.hpp"
#include "runner/test_entry.hpp"

namespace runner {

class CaptureBuffer;
struct TestContext;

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
    std::string report;     // the failure report and details written for it
    std::string file;       // where it failed, as the report names it
    std::uint32_t line = 0;
};

// Reports the exception being handled (call it only inside a catch block) as the test's failure,
// for bodies and at-thread-exit actions alike, and says how the body ended by it.
BodyEnd report_current_exception(const TestEntry& entry, std::string_view thread_name);

// Installs the hooks of the endings that do not unwind (std::terminate, as a failure raised in a
// noexcept function or an exception leaving a thread; std::abort; std::exit and std::quick_exit):
// each gives its test's output and a failure report to the run's reports (process_ending.hpp),
// and std::terminate then the runtime's own message before the process aborts.
void install_abort_hook();

// "{source_path}:{start_line}:{start_col}" of the entry.
std::string declaration_location(const TestEntry& entry);

// A test as an ending finds it: the one running on the calling thread or one it started, or, from
// another thread, the only test running. Null entry when no test can be named.
struct TestOnThread {
    const TestEntry* entry = nullptr;
    CaptureBuffer* capture = nullptr;
    std::string_view thread_name;
    bool on_its_own_thread = false;
};
TestOnThread current_running_test();

// While alive, the calling thread works for `test`: its output goes to the test's capture and
// an ending on it is that test's. Around a test's body and its at-thread-exit actions.
class RunningOnThisThread {
  public:
    explicit RunningOnThisThread(TestContext& test);
    ~RunningOnThisThread();
    RunningOnThisThread(const RunningOnThisThread&) = delete;
    RunningOnThisThread& operator=(const RunningOnThisThread&) = delete;

  private:
    TestContext* previous_;
    const TestEntry* entry_;
};

// What the tests running now, but `except`, have written so far, taken out of their captures:
// an ending gives it to the reports of the tests it leaves unfinished.
struct RunningOutput {
    const TestEntry* entry = nullptr;
    std::string captured;
};
std::vector<RunningOutput> take_running_outputs(const TestEntry* except);

}  // namespace runner
