// A test that ends the process: the run's report is completed with the test failed, a line names
// the test, and the process never ends with the status of a run that finished.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/main.hpp"
#include "runner/print.hpp"

namespace runner {
namespace {

// Runs main over one entry named `ends_it` with the given arguments, and never returns.
[[noreturn]] void run_main_over(TestEntry entry, std::vector<std::string> args) {
    // The report to standard error as well, where the death test reads.
    ::dup2(2, 1);
    static std::vector<TestEntry> registry(1);
    registry[0] = std::move(entry);
    registry[0].name = "ends_it";
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    std::exit(main(static_cast<int>(argv.size()), argv.data(), {registry, "PROCESS_ENDING_TEST_"}) +
              50);
}

// Runs main over one test of the given body, in parallel or serially, and never returns.
[[noreturn]] void run_one(int (*body)(), const char* threads) {
    TestEntry entry;
    entry.body = body;
    run_main_over(std::move(entry), {"--test-threads", threads});
}

int exits() {
    print("said before\n");
    std::exit(0);
}

int aborts() {
    print("said before\n");
    std::abort();
}

class ProcessEnding : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(ProcessEnding, AnExitFailsTheRunWithItsReportAndALineNamingTheTest) {
    EXPECT_EXIT(run_one(&exits, GetParam()), testing::ExitedWithCode(101),
                "test result: FAILED\\. 0 passed; 1 failed;");
    EXPECT_EXIT(run_one(&exits, GetParam()), testing::ExitedWithCode(101),
                "error: the test `ends_it` ended the process by std::exit or std::quick_exit "
                "before the run finished");
}

TEST_P(ProcessEnding, AnAbortIsReportedAndEndsTheProcessAsAnAbort) {
    EXPECT_DEATH(run_one(&aborts, GetParam()), "test result: FAILED\\. 0 passed; 1 failed;");
    EXPECT_DEATH(run_one(&aborts, GetParam()),
                 "error: the test `ends_it` ended the process by std::abort before the run "
                 "finished");
}

INSTANTIATE_TEST_SUITE_P(Threads, ProcessEnding, testing::Values("1", "2"));

// Benchmarks run on the driver's own thread.
[[noreturn]] void run_exiting_benchmark() {
    TestEntry entry;
    entry.bench = [](Bencher&) {
        print("said before\n");
        std::exit(0);
    };
    run_main_over(std::move(entry), {"--bench"});
}

// An ending on the driver's own thread has nobody to complete the reports: it shows the output and
// the failure report itself and ends at once.
TEST(ProcessEndingOnTheDriversThread, ABenchmarkThatExitsEndsWithoutWaitingForTheDriver) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_exiting_benchmark(), testing::ExitedWithCode(101), "said before\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(run_exiting_benchmark(), testing::ExitedWithCode(101),
                "ended the process by std::exit or std::quick_exit before the run finished");
    // Not a speed target: the bound the ending would wait for a driver that never answers is
    // 5 seconds, and this limit, far above a normal ending even on a loaded machine, tells that
    // wait apart.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
}  // namespace runner
