// A stop request during a run: the tests still running are waited for while they unwind,
// whichever signal asked, and one that never unwinds is given up after the bound. Each case runs
// in a process of its own, since a stop request is once per process.
#include "driver/interruption.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "driver/driver.hpp"
#include "driver/early_end.hpp"
#include "platform/process.hpp"
#include "runner/thread_exit.hpp"

namespace runner {
namespace {

using namespace std::chrono_literals;

class SilentFormatter : public Formatter {
  public:
    void listing_started() override {}
    void test_listed(const TestEntry&, std::string_view) override {}
    void listing_finished(std::size_t, std::size_t, std::size_t) override {}
    void start_of_run(std::size_t, std::optional<std::uint64_t>) override {}
    void test_started(const TestEntry&) override {}
    void long_running(const TestEntry&) override {}
    void test_finished(const CompletedTest&, const RunTally&) override {}
    bool end_of_run(const RunTally&) override { return true; }
};

TestEntry make_test(std::string_view name, std::function<void()> body) {
    TestEntry entry;
    entry.name = name;
    entry.body = returning_unit(std::move(body));
    return entry;
}

std::atomic<bool> g_started{false};
std::atomic<bool> g_unwound{false};

// Runs `registry` and stops it by `signal` once a test has started; the exit status says what
// the run reported: 0 for `expected_abandoned`, 1 otherwise, 2 when the test did not unwind as
// `expected_abandoned` says.
[[noreturn]] void run_and_stop(const std::vector<TestEntry>& registry, int signal,
                               std::chrono::nanoseconds wait, bool expected_abandoned) {
    install_interruption_handling();
    std::thread stopper([signal] {
        while (!g_started) {
            std::this_thread::sleep_for(1ms);
        }
        ::kill(::getpid(), signal);
    });
    SilentFormatter formatter;
    DriverSettings settings;
    settings.threads = 2;
    settings.early_end_wait = wait;
    const RunResult result = run_tests(registry, {}, formatter, nullptr, settings);
    stopper.join();
    const bool left = take_tests_left_running();
    if (result.interrupted_by != signal || result.abandoned_tests != expected_abandoned ||
        left != expected_abandoned) {
        std::_Exit(1);
    }
    std::_Exit(g_unwound == !expected_abandoned ? 0 : 2);
}

class Interrupted : public ::testing::TestWithParam<int> {
  protected:
    // The cases start threads; a death test's child must start afresh.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The test's child process is ended at once; the test then takes its time to unwind, and the run
// waits.
TEST_P(Interrupted, WaitsForTheTestsToUnwind) {
    const std::vector<TestEntry> registry = {make_test("waits_for_its_tool", [] {
        g_started = true;
        try {
            platform::run_and_capture({"/bin/sleep", {"30"}, {}, std::nullopt});
        } catch (const std::system_error&) {
            // cancelled by the stop
        }
        std::this_thread::sleep_for(300ms);
        g_unwound = true;
    })};
    EXPECT_EXIT(run_and_stop(registry, GetParam(), 30s, false), ::testing::ExitedWithCode(0), "");
}

// A test that never unwinds is given up after the bound, and the process told so.
TEST_P(Interrupted, GivesUpATestThatDoesNotUnwindAfterTheBound) {
    const std::vector<TestEntry> registry = {make_test("never_unwinds", [] {
        g_started = true;
        for (;;) {
            std::this_thread::sleep_for(1s);
        }
    })};
    EXPECT_EXIT(run_and_stop(registry, GetParam(), 200ms, true), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal_info) {
                             return std::string(sigabbrev_np(signal_info.param));
                         });

}  // namespace
}  // namespace runner
