// Closing the console, logging off and shutting down: Windows ends the process as soon as the
// handler of such an event returns, so the handler waits for the stop to end the process, within
// the time Windows gives it. Wine delivers none of these events: the cases call the handler for
// one. Each runs in a process of its own, since the handling is once per process.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "../src/console_events_windows.hpp"
#include "platform/signals.hpp"

namespace {

using namespace std::chrono_literals;

class EndingEvent : public ::testing::TestWithParam<DWORD> {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A stop that takes a while to clean up, then ends the process as a run does.
void stop_after_clean_up(int signal, platform::StopRequest request) {
    if (request == platform::StopRequest::first) {
        std::thread([signal] {
            std::this_thread::sleep_for(300ms);
            std::fputs("cleaned up\n", stderr);
            platform::end_by_signal(signal);
        }).detach();
    }
}

void stop_that_never_ends(int, platform::StopRequest) {}

TEST_P(EndingEvent, TheHandlerReturnsOnlyAfterTheStopEndedTheProcess) {
    EXPECT_EXIT(
        {
            platform::install_stop_handling(&stop_after_clean_up, 60s);
            platform::windows::on_console_event(GetParam());
            std::fputs("the handler returned first\n", stderr);
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "cleaned up");
}

// Past its time Windows ends the process anyway; the handler gives up then, not before.
TEST_P(EndingEvent, TheHandlerWaitsNoLongerThanWindowsGivesIt) {
    EXPECT_EXIT(
        {
            platform::install_stop_handling(&stop_that_never_ends, 60s);
            const auto start = std::chrono::steady_clock::now();
            platform::windows::on_console_event(GetParam());
            std::_Exit(std::chrono::steady_clock::now() - start >= 4900ms ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

INSTANTIATE_TEST_SUITE_P(Events, EndingEvent,
                         ::testing::Values(CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT,
                                           CTRL_SHUTDOWN_EVENT));

// Ctrl-C is not such an event: the handler returns at once and the run stops in its own time.
TEST(ConsoleEvent, CtrlCReturnsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::install_stop_handling(&stop_that_never_ends, 60s);
            const auto start = std::chrono::steady_clock::now();
            platform::windows::on_console_event(CTRL_C_EVENT);
            std::_Exit(std::chrono::steady_clock::now() - start < 4900ms ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
