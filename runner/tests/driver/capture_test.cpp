// Output capture: what a test prints lands in its own buffer, in order, from any of its threads.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <iostream>
#include <latch>
#include <string>
#include <thread>

#include "core/options.hpp"
#include "driver/capture.hpp"
#include "driver/test_execution.hpp"
#include "runner/assert.hpp"
#include "runner/print.hpp"

namespace runner {
namespace {

TestEntry entry_with(std::function<void()> body) {
    TestEntry entry;
    entry.name = "printer";
    entry.kind = TestKind::integration;
    entry.body = returning_unit(std::move(body));
    return entry;
}

TEST(Capture, EveryPrintPathLandsInTheTestsBufferInOrder) {
    install_stream_capture();
    const TestEntry entry = entry_with([] {
        print("one ");
        std::cout << "two " << std::flush;
        std::cerr << "three ";
        eprint("four ");
        std::clog << "clog ";
        std::wcerr << L"w\u00e9de " << std::flush;
        start_thread([] { print("five "); }).join();
#ifndef _WIN32
        // The Windows C library has no stream that could route C stdio per thread.
        std::printf("%s ", "six");
        std::puts("seven");
        std::fputs("eight ", stderr);
        std::fwrite("nine", 1, 4, stdout);
        start_thread([] { std::fprintf(stderr, " ten"); }).join();
#endif
    });
    const CompletedTest test = execute_test(entry, RunOptions{}, "printer");
#ifdef _WIN32
    EXPECT_EQ(test.captured, "one two three four clog w\u00e9de five ");
#else
    EXPECT_EQ(test.captured, "one two three four clog w\u00e9de five six seven\neight nine ten");
#endif
    EXPECT_EQ(test.outcome.kind, TestOutcome::Kind::ok);
}

TEST(Capture, TwoTestsOnTwoThreadsKeepTheirOwnOutput) {
    install_stream_capture();
    CompletedTest a;
    CompletedTest b;
    const TestEntry ea = entry_with([] {
        for (int i = 0; i < 200; ++i) {
            std::cout << 'a';
        }
    });
    const TestEntry eb = entry_with([] {
        for (int i = 0; i < 200; ++i) {
            print("b");
        }
    });
    std::thread ta([&] { a = execute_test(ea, RunOptions{}, "a"); });
    std::thread tb([&] { b = execute_test(eb, RunOptions{}, "b"); });
    ta.join();
    tb.join();
    EXPECT_EQ(a.captured, std::string(200, 'a'));
    EXPECT_EQ(b.captured, std::string(200, 'b'));
}

TEST(Capture, NoCaptureLeavesTheBufferEmpty) {
    install_stream_capture();
    RunOptions options;
    options.no_capture = true;
    testing::internal::CaptureStdout();
    const CompletedTest test =
        execute_test(entry_with([] { print("straight through\n"); }), options, "printer");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(test.captured, "");
    EXPECT_NE(console.find("straight through"), std::string::npos);
}

TEST(Capture, FailureReportIsPartOfTheCapture) {
    install_stream_capture();
    const CompletedTest test = execute_test(entry_with([] {
                                                print("before\n");
                                                fail("it broke");
                                            }),
                                            RunOptions{}, "printer");
    EXPECT_EQ(test.outcome.kind, TestOutcome::Kind::failed);
    EXPECT_EQ(test.captured.rfind("before\n\nthread 'printer' (", 0), 0U) << test.captured;
    EXPECT_NE(test.captured.find("\nit broke\n"), std::string::npos);
}

// A thread the test started but did not join counts only until the body returns: what it writes
// and how it fails afterwards reach neither the test's output, nor its result, nor the console.
TEST(Capture, AStartedThreadCountsOnlyUntilItsTestsBodyReturns) {
    install_stream_capture();
    std::latch body_returned(1);
    std::jthread late;
    const TestEntry entry = entry_with([&] {
        print("early ");
        late = start_thread([&] {
            body_returned.wait();
            print("late output");
            fail("late failure");
        });
    });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const CompletedTest test = execute_test(entry, RunOptions{}, "printer");
    body_returned.count_down();
    late.join();
    const std::string console =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(test.captured, "early ");
    EXPECT_EQ(test.outcome.kind, TestOutcome::Kind::ok);
    EXPECT_EQ(console.find("late"), std::string::npos) << console;
}

void fail_without_unwinding() noexcept {
    fail("boom in noexcept");
}

// A failure that cannot unwind aborts, but the test's captured output comes out first (on standard
// output, sent here to standard error so the death test can read both), then its report.
TEST(CaptureDeathTest, AFailureThatAbortsStillShowsTheCapturedOutputFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        ::dup2(2, 1);
        install_stream_capture();
        install_abort_hook();
        execute_test(entry_with([] {
#ifdef _WIN32
                         print("captured before\n");  // C stdio is not captured there
#else
                         std::printf("captured before\n");
#endif
                         fail_without_unwinding();
                     }),
                     RunOptions{}, "printer");
    };
    // GoogleTest reads its own simple expressions on Windows, POSIX extended ones elsewhere.
#ifdef _WIN32
    const char* const thread_id = "\\d+";
    const char* const location = ".*";
#else
    const char* const thread_id = "[0-9]+";
    const char* const location = "[^\n]*";
#endif
    EXPECT_DEATH(run(), std::string("captured before\n\nthread 'printer' \\(") + thread_id +
                            "\\) panicked at " + location + ":\nboom in noexcept\n");
}

}  // namespace
}  // namespace runner
