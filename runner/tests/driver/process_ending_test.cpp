// A test that ends the process: the run's report is completed with the test failed, a line names
// the test, and the process never ends with the status of a run that finished.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/main.hpp"
#include "runner/print.hpp"

namespace runner {
namespace {

// Runs main over one test of the given body, in parallel or serially, and never returns.
[[noreturn]] void run_one(int (*body)(), const char* threads) {
    // The report to standard error as well, where the death test reads.
    ::dup2(2, 1);
    static std::vector<TestEntry> registry(1);
    registry[0].name = "ends_it";
    registry[0].body = body;
    std::vector<std::string> args = {"prog", "--test-threads", threads};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    std::exit(main(static_cast<int>(argv.size()), argv.data(), {registry, "PROCESS_ENDING_TEST_"}) +
              50);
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

}  // namespace
}  // namespace runner
