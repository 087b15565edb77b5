// Stop requests as a program meets them: held during start-up, then handled or released, ignored
// ones left ignored, the first handed over, a later one or an overdue first one ending the process
// by its signal. Each case runs in a process of its own, since the handling is once per process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/signals.hpp"

namespace {

using namespace std::chrono_literals;

class StopHandling : public ::testing::Test {
  protected:
    // The cases start threads; a death test's child must start afresh.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A handler that reports the request as the process's exit status: 10 + the signal for the
// first, and stays quiet for the others, whose end is the platform's.
void exit_with_first(int signal, platform::StopRequest request) {
    if (request == platform::StopRequest::first) {
        std::_Exit(10 + signal);
    }
}

TEST_F(StopHandling, ARequestDuringStartUpWaitsForItsHandling) {
    EXPECT_EXIT(
        {
            platform::hold_stop_requests();
            ::kill(::getpid(), SIGINT);
            std::this_thread::sleep_for(50ms);
            platform::install_stop_handling(&exit_with_first, 10s);
            std::this_thread::sleep_for(10s);
        },
        ::testing::ExitedWithCode(10 + SIGINT), "");
}

// Ignored when the program started (nohup, a background job): still ignored, while the others
// are handled. The lower-numbered signal would be taken first if it were handled.
TEST_F(StopHandling, SignalsIgnoredAtTheStartStayIgnored) {
    struct Row {
        int ignored;
        int handled;
    };
    for (const Row row : {Row{SIGHUP, SIGTERM}, Row{SIGINT, SIGTERM}, Row{SIGTERM, SIGHUP}}) {
        SCOPED_TRACE(row.ignored);
        EXPECT_EXIT(
            {
                ::signal(row.ignored, SIG_IGN);
                platform::hold_stop_requests();
                platform::install_stop_handling(&exit_with_first, 10s);
                ::kill(::getpid(), row.ignored);
                ::kill(::getpid(), row.handled);
                std::this_thread::sleep_for(10s);
            },
            ::testing::ExitedWithCode(10 + row.handled), "");
    }
}

// A program with nothing to clean up releases what it held instead: a request from start-up ends
// it by the signal's default action, and one ignored from the start is still ignored.
TEST_F(StopHandling, ReleasedRequestsEndTheProcessByTheirSignalUnlessIgnored) {
    EXPECT_EXIT(
        {
            platform::hold_stop_requests();
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(50ms);
            platform::release_stop_requests();
            std::this_thread::sleep_for(10s);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            platform::hold_stop_requests();
            ::kill(::getpid(), SIGHUP);
            platform::release_stop_requests();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

// Once handling is installed, a release must not let a request past it.
TEST_F(StopHandling, AReleaseAfterTheHandlingIsInstalledChangesNothing) {
    EXPECT_EXIT(
        {
            platform::hold_stop_requests();
            platform::install_stop_handling(&exit_with_first, 10s);
            platform::release_stop_requests();
            ::kill(::getpid(), SIGINT);
            std::this_thread::sleep_for(10s);
        },
        ::testing::ExitedWithCode(10 + SIGINT), "");
}

std::atomic<bool> g_first_handled{false};

void note_each(int signal, platform::StopRequest request) {
    switch (request) {
        case platform::StopRequest::first:
            g_first_handled = true;
            return;
        case platform::StopRequest::repeated:
            std::fprintf(stderr, "repeated %d\n", signal);
            return;
        case platform::StopRequest::overdue:
            std::fprintf(stderr, "overdue %d\n", signal);
            return;
    }
}

TEST_F(StopHandling, ASecondRequestEndsTheProcessByItsSignal) {
    EXPECT_EXIT(
        {
            platform::install_stop_handling(&note_each, 10s);
            ::kill(::getpid(), SIGTERM);
            while (!g_first_handled) {
                std::this_thread::sleep_for(1ms);
            }
            ::kill(::getpid(), SIGHUP);
            std::this_thread::sleep_for(10s);
        },
        ::testing::KilledBySignal(SIGHUP), "^repeated " + std::to_string(SIGHUP) + "\n$");
}

TEST_F(StopHandling, AFirstRequestThatIsOverdueEndsTheProcessByItsSignal) {
    EXPECT_EXIT(
        {
            platform::install_stop_handling(&note_each, 100ms);
            ::kill(::getpid(), SIGINT);
            std::this_thread::sleep_for(10s);
        },
        ::testing::KilledBySignal(SIGINT), "^overdue " + std::to_string(SIGINT) + "\n$");
}

}  // namespace
