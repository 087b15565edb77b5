// The outcome rules: what a body's end means under its expected-failure mode and time limits.
#include "driver/test_execution.hpp"

#include <cxxabi.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "driver/capture.hpp"
#include "driver/early_end.hpp"
#include "driver/failure_path.hpp"
#include "driver/failure_report.hpp"
#include "driver/output_bound.hpp"
#include "driver/process_ending.hpp"
#include "driver/test_context.hpp"
#include "platform/demangle.hpp"
#include "platform/process.hpp"
#include "platform/stdio_divert.hpp"
#include "platform/thread.hpp"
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

BodyEnd report_current_exception(const TestEntry& entry, std::string_view thread_name) {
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
        std::string report =
            report_failure(thread_name, declaration_location(entry), error.what(), {});
        return failed_end(std::move(report), error.what(), true, entry.source_path,
                          entry.start_line);
    } catch (...) {
        std::string type = current_exception_type();
        std::string report =
            report_failure(thread_name, declaration_location(entry),
                           fmt::format("the test failed with a value of type `{}`", type), {});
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
    TestContext* const previous = thread_test();
    set_thread_test(context.get());
    note_running({&entry, context->capture.get(), thread_name, true});
    const auto start = std::chrono::steady_clock::now();
    BodyEnd end = call_body(entry, thread_name);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    note_finished(&entry);
    set_thread_test(previous);
    if (context->thread_failed && !end.failed) {
        // A thread it started failed (its report is in the output): the test failed.
        end = BodyEnd{};
        end.failed = true;
        end.message = "a thread that the test started failed";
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
    std::string message = "the test ended the process by std::terminate";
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
