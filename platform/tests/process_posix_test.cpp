// Child processes, POSIX facts: signals, inherited descriptors and a process that left the run's
// process group.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/process.hpp"
#include "test_support.hpp"

namespace {

using platform_test::child;

TEST(RunAndCapturePosix, ReportsTheSignalThatEndedTheChild) {
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        const auto result = platform::run_and_capture(child({"raise", std::to_string(signal)}));
        EXPECT_EQ(result.exit_code, std::nullopt);
        EXPECT_EQ(result.signal, signal);
    }
}

// The child gets exactly its three streams, whatever this process holds without close-on-exec.
TEST(RunAndCapturePosix, ChildGetsOnlyItsStandardStreams) {
    const int inherited = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, as an inherited one
    ASSERT_GE(inherited, 3);
    const auto result = platform::run_and_capture(child({"descriptors"}));
    ::close(inherited);
    EXPECT_EQ(result.out, "0\n1\n2\n");
}

// A starter that ignores SIGPIPE and blocks signals (as golden_live does) hands on neither: the
// child starts with SIGPIPE at its default and nothing blocked, or a tool's `yes | head` would
// complain of a broken pipe. A hang-up ignored by whoever started the starter (nohup) stays
// ignored for its children as well.
TEST(RunAndCapturePosix, ChildStartsWithDefaultSignalsAndNothingBlocked) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved_pipe {};
    struct sigaction saved_hangup {};
    ::sigaction(SIGPIPE, &ignore, &saved_pipe);
    ::sigaction(SIGHUP, &ignore, &saved_hangup);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&blocked, signal);
    }
    sigset_t saved_mask;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &saved_mask);
    const auto result = platform::run_and_capture(child({"signal-state"}));
    ::pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
    ::sigaction(SIGPIPE, &saved_pipe, nullptr);
    ::sigaction(SIGHUP, &saved_hangup, nullptr);

    const auto line = [](int signal, const char* state) {
        return std::to_string(signal) + " " + state + "\n";
    };
    EXPECT_EQ(result.out, line(SIGPIPE, "default") + line(SIGINT, "default") +
                              line(SIGTERM, "default") + line(SIGHUP, "ignored"));
}

// A process that left the run's group and still holds the output is waited for no longer than
// the grace period; what came until then is kept.
TEST(RunAndCapturePosix, OutputHeldOutsideTheGroupIsWaitedForOnlyTheGracePeriod) {
    platform_test::ScratchDir scratch;
    const std::string file = platform_test::text_of(scratch.path() / "pid");
    auto escaped = child({"spawn-escaped", file, "err", "partial\\n"});
    escaped.output_grace = std::chrono::milliseconds(50);
    const auto open = platform::run_and_capture(escaped);
    const std::int64_t escaped_pid = platform_test::wait_for_pid_file(file);
    ASSERT_GT(escaped_pid, 0);
    platform_test::kill_process(escaped_pid);
    EXPECT_EQ(open.exit_code, 0);
    EXPECT_TRUE(open.output_left_open);
    EXPECT_EQ(open.err, "partial\n");
}

}  // namespace
