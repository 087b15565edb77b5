// Output capture: what a test prints lands in its own buffer, in order, from any of its threads.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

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
        start_thread([] { print("five "); }).join();
    });
    const CompletedTest test = execute_test(entry, RunOptions{}, "printer");
    EXPECT_EQ(test.captured, "one two three four five ");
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

}  // namespace
}  // namespace runner
