// The outcome rules: what a body's end means under its expected-failure mode and time limits.
#include "driver/test_execution.hpp"

#include <cxxabi.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "driver/capture.hpp"
#include "driver/early_end.hpp"
#include "driver/failure_path.hpp"
#include "driver/failure_report.hpp"
#include "driver/output_bound.hpp"
#include "driver/process_ending.hpp"
#include "driver/test_context.hpp"
#include "platform/backtrace.hpp"
#include "platform/demangle.hpp"
#include "platform/process.hpp"
#include "platform/stdio_divert.hpp"
#include "platform/thread.hpp"
#include "platform/throw_site.hpp"
#include "runner/assert.hpp"
#include "runner/print.hpp"

namespace runner {
namespace {

// The tests running now, so that an ending on a thread of no test can name the test when only
// one runs.
// Keyed by entry, so that each start and end costs the same at any number of running tests.
// Leaked on purpose: tests left running by an early end still reach it while the process's
// static destructors run.
struct RunningTests {
    std::mutex mutex;
    std::unordered_map<const TestEntry*, TestOnThread> tests;
};

RunningTests& running_tests() {
    static RunningTests* const running = new RunningTests;
    return *running;
}

void note_running(const TestOnThread& test) {
    RunningTests& running = running_tests();
    const std::lock_guard lock(running.mutex);
    running.tests.emplace(test.entry, test);
}

void note_finished(const TestEntry* entry) {
    RunningTests& running = running_tests();
    const std::lock_guard lock(running.mutex);
    running.tests.erase(entry);
}

std::string failure_location(const TestEntry& entry, const TestFailure& failure) {
    const std::string path = failure_path(entry, failure.location().file_name());
    return fmt::format("{}:{}:{}", path, failure.location().line(), failure.location().column());
}

std::string current_exception_type() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        return "unknown";
    }
    return platform::demangle(type->name());
}

// The report goes where the test's output goes: its capture, or standard error. Returns it.
std::string report_failure(std::string_view thread_name, std::string_view location,
                           std::string_view message, std::string_view backtrace) {
    std::string report =
        failure_report(thread_name, platform::current_thread_os_id(), location, message, backtrace);
    eprint(report);
    return report;
}

// How the end of a failed body is described beside its report: the report itself and where it
// failed, for documents that show them apart.
BodyEnd failed_end(std::string report, std::string message, bool message_is_text,
                   std::string_view file, std::uint32_t line) {
    BodyEnd end;
    end.failed = true;
    end.message_is_text = message_is_text;
    end.message = std::move(message);
    end.report = std::move(report);
    end.file = file;
    std::replace(end.file.begin(), end.file.end(), '\\', '/');
    end.line = line;
    return end;
}

// The failures non-fatal checks recorded for the test so far, in order, as its own reports.
void report_recorded_failures(TestContext& test, const TestEntry& entry,
                              std::string_view thread_name) {
    for (const TestFailure& failure : test.take_recorded()) {
        std::string report = report_failure(thread_name, failure_location(entry, failure),
                                            failure.message(), failure.backtrace());
        if (!failure.details().empty()) {
            eprint(failure.details());
            report += failure.details();
        }
        test.add_recorded_report(report);
    }
}

// A benchmark run as a test: each step once.
class SingleRunBencher : public Bencher {
  public:
    void iterate(const std::function<void()>& step) override { step(); }
};

BodyEnd call_body(const TestEntry& entry, std::string_view thread_name) {
    try {
        int code = 0;
        if (entry.body) {
            code = entry.body();
        } else if (entry.bench) {
            SingleRunBencher bencher;
            entry.bench(bencher);
        }
        if (code != 0) {
            std::string message = fmt::format(
                "the test returned a termination value with a non-zero status code ({}) which "
                "indicates a failure",
                code);
            std::string report =
                report_failure(thread_name, declaration_location(entry), message, {});
            return failed_end(std::move(report), std::move(message), true, entry.source_path,
                              entry.start_line);
        }
        return {};
    } catch (const TestSkipped& skipped) {
        BodyEnd end;
        end.skipped = true;
        end.message = skipped.reason();
        return end;
    } catch (...) {
        return report_current_exception(entry, thread_name);
    }
}

TestOutcome decide_outcome(const TestEntry& entry, const BodyEnd& end) {
    using Mode = ExpectedFailure::Mode;
    using Kind = TestOutcome::Kind;
    const ExpectedFailure& expected = entry.expected_failure;
    if (end.skipped) {
        // Whatever the test expected of itself, it did not get that far.
        return {Kind::ignored, end.message, {}};
    }
    if (expected.mode == Mode::none) {
        return {end.failed ? Kind::failed : Kind::ok, {}, {}};
    }
    if (!end.failed) {
        std::string message = "test did not panic as expected";
        if (!entry.source_path.empty()) {
            message += fmt::format(" at {}", declaration_location(entry));
        }
        return {Kind::failed_with_message, std::move(message), {}};
    }
    if (expected.mode == Mode::expected) {
        return {Kind::ok, {}, {}};
    }
    if (!end.message_is_text) {
        return {Kind::failed_with_message,
                fmt::format("expected panic with string value,\n found non-string value: "
                            "`{}`\n     expected substring: {}",
                            end.type_name, debug_string(expected.message)),
                {}};
    }
    if (end.message.find(expected.message) != std::string::npos) {
        return {Kind::ok, {}, {}};
    }
    return {Kind::failed_with_message,
            fmt::format("panic did not contain expected string\n      panic message: {}\n "
                        "expected substring: {}",
                        debug_string(end.message), debug_string(expected.message)),
            {}};
}

}  // namespace

std::string declaration_location(const TestEntry& entry) {
    return fmt::format("{}:{}:{}", entry.source_path, entry.start_line, entry.start_col);
}

TestOnThread current_running_test() {
    if (const TestContext* const test = thread_test()) {
        return {test->entry, test->capture.get(), test->thread_name,
                test->own_thread == std::this_thread::get_id()};
    }
    RunningTests& running = running_tests();
    const std::lock_guard lock(running.mutex);
    if (running.tests.size() == 1) {
        TestOnThread only = running.tests.begin()->second;
        only.on_its_own_thread = false;
        return only;
    }
    return {};
}

RunningOnThisThread::RunningOnThisThread(TestContext& test)
    : previous_(thread_test()), entry_(test.entry) {
    set_thread_test(&test);
    note_running({test.entry, test.capture.get(), test.thread_name, true});
}

RunningOnThisThread::~RunningOnThisThread() {
    note_finished(entry_);
    set_thread_test(previous_);
}

std::vector<RunningOutput> take_running_outputs(const TestEntry* except) {
    std::vector<RunningOutput> outputs;
    RunningTests& running = running_tests();
    // A capture outlives its test's entry here: taking it under the lock is safe.
    const std::lock_guard lock(running.mutex);
    for (const auto& [entry, test] : running.tests) {
        if (entry != except) {
            outputs.push_back({entry, test.capture != nullptr ? test.capture->take() : ""});
        }
    }
    return outputs;
}

BodyEnd report_current_exception(const TestEntry& entry, std::string_view thread_name) {
    // What non-fatal checks recorded happened first, and is reported first.
    if (TestContext* const test = thread_test(); test != nullptr && test->entry == &entry) {
        report_recorded_failures(*test, entry, thread_name);
    }
    try {
        throw;
    } catch (const TestFailure& failure) {
        std::string report = report_failure(thread_name, failure_location(entry, failure),
                                            failure.message(), failure.backtrace());
        if (!failure.details().empty()) {
            // Styles reach only a report of the capture; a test without one writes plain text.
            if (CaptureBuffer* const capture = thread_capture()) {
                capture->append_styled({failure.details(), failure.details_styles()});
            } else {
                eprint(failure.details());
            }
            report += failure.details();
        }
        return failed_end(std::move(report), failure.message(), true,
                          failure_path(entry, failure.location().file_name()),
                          failure.location().line());
    } catch (const std::exception& error) {
        // Not a check that failed: said as such, with the exception's type, and the stack of its
        // throw when backtraces are on and the throw recorded one.
        std::string message = fmt::format("unexpected exception of type `{}`: {}",
                                          current_exception_type(), error.what());
        std::string backtrace;
        if (backtrace_display()) {
            const std::vector<std::uintptr_t> site =
                platform::throw_site_of(dynamic_cast<const void*>(&error));
            if (!site.empty()) {
                backtrace = platform::format_backtrace(platform::stack_of(site));
            }
        }
        std::string report =
            report_failure(thread_name, declaration_location(entry), message, backtrace);
        return failed_end(std::move(report), std::move(message), true, entry.source_path,
                          entry.start_line);
    } catch (...) {
        std::string type = current_exception_type();
        std::string report = report_failure(
            thread_name, declaration_location(entry),
            fmt::format("unexpected exception of type `{}` (not a std::exception)", type), {});
        BodyEnd end = failed_end(std::move(report), {}, false, entry.source_path, entry.start_line);
        end.type_name = std::move(type);
        return end;
    }
}

CompletedTest execute_test(const TestEntry& entry, const RunOptions& options,
                           std::string_view thread_name) {
    const auto context = std::make_shared<TestContext>();
    context->entry = &entry;
    context->thread_name = thread_name;
    context->own_thread = std::this_thread::get_id();
    if (!options.no_capture) {
        context->capture = std::make_unique<CaptureBuffer>();
    }
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration elapsed{};
    BodyEnd end;
    {
        const RunningOnThisThread running(*context);
        end = call_body(entry, thread_name);
        elapsed = std::chrono::steady_clock::now() - start;
        report_recorded_failures(*context, entry, thread_name);
    }
    if (std::optional<TestFailure> first = context->first_recorded(); first && !end.failed) {
        // Non-fatal checks failed: the test failed, by the first of them, with all their reports.
        end = failed_end(context->recorded_reports(), first->message(), true,
                         failure_path(entry, first->location().file_name()),
                         first->location().line());
    } else if (first) {
        // They came before what ended the test, and so do their reports.
        end.report = context->recorded_reports() + end.report;
    } else if (context->thread_failed && !end.failed) {
        // A thread it started failed (its report is in the output): the test failed.
        end = BodyEnd{};
        end.failed = true;
        end.message = "a thread that the test started failed";
    } else if (!end.failed && !end.skipped) {
        if (std::optional<std::string> reason = context->skip()) {
            end.skipped = true;
            end.message = std::move(*reason);
        }
    }

    CompletedTest test;
    test.entry = &entry;
    test.outcome = decide_outcome(entry, end);
    test.elapsed = std::chrono::duration_cast<Duration>(elapsed);
    if (end.failed) {
        test.failure_message = end.message_is_text ? end.message : end.type_name;
        test.failure_report = std::move(end.report);
        test.failure_file = std::move(end.file);
        test.failure_line = end.line;
    }
    if (options.time_limits) {
        test.duration = std::chrono::duration_cast<Duration>(elapsed);
        if (test.outcome.kind == TestOutcome::Kind::ok && options.time_limits->fail_on_excess &&
            elapsed >= options.time_limits->for_kind(entry.kind).critical) {
            test.outcome = {TestOutcome::Kind::time_limit_failure, {}, {}};
        }
    }
    if (context->capture) {
        test.captured = context->capture->take();
        test.captured_styles = context->capture->take_styles();
        bound_output(test.captured, test.captured_styles, options.output_limit,
                     options.output_limit_variable);
    }
    return test;
}

namespace {

std::terminate_handler g_runtime_terminate = nullptr;

// The runtime's own handler comes last: it names the exception and its what() on standard error
// and aborts.
[[noreturn]] void on_terminate() {
    std::string message;  // the ending's own words, unless an exception says more
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const TestFailure& failure) {
            message = failure.message();
        } catch (const std::exception& error) {
            message = fmt::format("{} (an exception of type `{}` that nothing caught)",
                                  error.what(), current_exception_type());
        } catch (...) {
            message = fmt::format("the test failed with a value of type `{}` that nothing caught",
                                  current_exception_type());
        }
    }
    report_ending("std::terminate", message);
    if (g_runtime_terminate != nullptr) {
        g_runtime_terminate();
    }
    std::abort();
}

}  // namespace

void install_abort_hook() {
    g_runtime_terminate = std::set_terminate(&on_terminate);
    install_ending_handlers();
}

}  // namespace runner
