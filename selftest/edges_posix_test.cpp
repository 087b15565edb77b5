// golden_live at the edges that only POSIX systems have: stopped by a signal (once, twice, at
// start-up or ignored from the start), a tool's process that leaves its process group, output into
// a pipe that closes, a full device or a closed descriptor, a descriptor limit, a terminal
// description that cannot be expanded, and backtraces named from the debug information.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "golden_run.hpp"
#include "leftovers.hpp"
#include "platform/process.hpp"
#include "stalled_install.hpp"
#include "tool_process.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

constexpr int failed = 101;

class Interruption : public ::testing::TestWithParam<int> {};

TEST_P(Interruption, EndsEveryToolRemovesEveryHomeAndEndsByTheSameSignal) {
    const int signal = GetParam();
    const ScratchDir scratch;
    GoldenRun run;
    // The JUnit file of the run is completed: the three tests cut short are its errors.
    const fs::path reports = scratch.cwd() / "reports";
    fs::create_directory(reports);
    const EnvVars env = {{"FAULTY_MODE", "hang"},
                         {"XML_OUTPUT_FILE", (reports / "report.xml").string()}};
    std::thread golden([&] {
        run = run_golden_live(scratch, SELFTEST_FAULTY_QUORL, env, {"--test-threads", "3"});
    });
    const std::vector<ToolNote> tools = wait_for_tools(scratch, 3);
    ASSERT_GE(tools.size(), 3U) << "the tools did not start";
    ::kill(tools.front().parent, signal);
    golden.join();

    EXPECT_EQ(run.status, std::nullopt) << describe(run);
    EXPECT_EQ(run.signal, signal) << describe(run);
    EXPECT_EQ(run.errors, fmt::format("error: interrupted by SIG{}\n", sigabbrev_np(signal)));
    EXPECT_EQ(run.report, fmt::format("\nrunning {} tests\n", listed_test_count()))
        << "nothing is reported after the stop";
    expect_nothing_left(scratch);
    EXPECT_EQ(entries_of(reports), std::vector<std::string>{"report.xml"});
    EXPECT_EQ(interrupted_cases(reports / "report.xml"), 3U);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interruption, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal_info) {
                             return std::string(sigabbrev_np(signal_info.param));
                         });

// The run's JUnit file goes to `dir`.
EnvVars report_env(const fs::path& dir, std::string_view faulty_mode) {
    fs::create_directory(dir);
    return {{"FAULTY_MODE", std::string(faulty_mode)},
            {"XML_OUTPUT_FILE", (dir / "report.xml").string()}};
}

// golden_list_empty stalls reading its golden file; golden_list_psyches_empty's tool hangs.
// The first stop ends the tool; the second, sent while the other test has not come back, ends
// the run at once, without the line of an orderly stop and with every home and the report's
// temporary file removed all the same.
TEST(Interruption, ASecondSignalEndsTheRunAtOnceLeavingNothing) {
    const ScratchDir scratch;
    StalledInstall install(scratch);
    const fs::path reports = scratch.cwd() / "reports";
    const EnvVars env = report_env(reports, "list_exit_3_others_hang");
    GoldenRun run;
    std::thread golden([&] {
        run = run_in_scratch(install.golden_live(), scratch, SELFTEST_FAULTY_QUORL, env,
                             {"--color", "never", "--test-threads", "2", "golden_list_empty",
                              "golden_list_psyches_empty"});
    });
    const std::vector<ToolNote> tools = wait_for_tools(scratch, 1);
    const bool stalled = install.wait_until_stalled();
    if (!tools.empty()) {
        ::kill(tools.front().parent, SIGINT);
        // The first stop is under way once it has ended the tool.
        EXPECT_TRUE(process_ends(tools.front().tool));
        ::kill(tools.front().parent, SIGINT);
    }
    golden.join();
    ASSERT_EQ(tools.size(), 1U) << "the tool did not start";
    ASSERT_TRUE(stalled) << "golden_list_empty never read its golden file";

    EXPECT_EQ(run.status, std::nullopt) << describe(run);
    EXPECT_EQ(run.signal, SIGINT) << describe(run);
    EXPECT_EQ(run.errors, "error: interrupted by SIGINT\n") << "one line, also at once";
    EXPECT_EQ(run.report, "\nrunning 2 tests\n");
    expect_nothing_left(scratch);
    EXPECT_EQ(entries_of(reports), std::vector<std::string>{});
}

// One stop, and a test that does not come back: the run ends by the signal when the bound has
// passed, the test's home removed for it.
TEST(Interruption, ATestThatDoesNotUnwindHasItsHomeRemovedAfterTheBound) {
    const ScratchDir scratch;
    StalledInstall install(scratch);
    const fs::path reports = scratch.cwd() / "reports";
    const EnvVars env = report_env(reports, "list_exit_3_others_hang");
    GoldenRun run;
    std::thread golden([&] {
        run = run_in_scratch(install.golden_live(), scratch, SELFTEST_FAULTY_QUORL, env,
                             {"--color", "never", "--test-threads", "2", "golden_list_empty",
                              "golden_list_psyches_empty"});
    });
    const std::vector<ToolNote> tools = wait_for_tools(scratch, 1);
    const bool stalled = install.wait_until_stalled();
    const auto stopped = std::chrono::steady_clock::now();
    if (!tools.empty()) {
        ::kill(tools.front().parent, SIGINT);
    }
    golden.join();
    const auto took = std::chrono::steady_clock::now() - stopped;
    ASSERT_EQ(tools.size(), 1U) << "the tool did not start";
    ASSERT_TRUE(stalled) << "golden_list_empty never read its golden file";

    EXPECT_EQ(run.status, std::nullopt) << describe(run);
    EXPECT_EQ(run.signal, SIGINT) << describe(run);
    EXPECT_EQ(run.errors, "error: interrupted by SIGINT\n");
    EXPECT_EQ(run.report, "\nrunning 2 tests\n");
    expect_nothing_left(scratch);
    // Both tests cut short are errors of the document, the one that never came back too.
    EXPECT_EQ(entries_of(reports), std::vector<std::string>{"report.xml"});
    EXPECT_EQ(interrupted_cases(reports / "report.xml"), 2U);
    RecordProperty(
        "ended_after_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

// Started with a stop signal ignored (nohup, a background job), golden_live leaves it ignored:
// sent while a test is under way, it changes nothing, and the run ends as usual.
TEST(IgnoredSignals, ASignalIgnoredAtTheStartIsIgnoredThroughout) {
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        const ScratchDir scratch;
        StalledInstall install(scratch);
        const std::string trap = fmt::format("trap '' {}; ", sigabbrev_np(signal));
        GoldenRun run;
        std::thread golden([&] {
            run = run_in_scratch(
                "/bin/sh", scratch, SELFTEST_FAULTY_QUORL,
                {{"FAULTY_MODE", "leave_child"}, {"INSTALLED", install.golden_live().string()}},
                {"-c", trap + "exec \"$INSTALLED\" --color never --exact "
                              "golden_list_empty"});
        });
        const std::vector<ToolNote> tools = wait_for_tools(scratch, 1);
        const bool stalled = install.wait_until_stalled();
        if (!tools.empty()) {
            ::kill(tools.front().parent, signal);
            // Time for a signal taken by mistake to stop the run before the test goes on.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        install.release();
        golden.join();
        ASSERT_EQ(tools.size(), 1U) << "the tool did not start";
        ASSERT_TRUE(stalled) << "golden_list_empty never read its golden file";

        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_NE(run.report.find("1 passed; 0 failed"), std::string::npos) << describe(run);
        expect_nothing_left(scratch);
    }
}

// golden_live started with `signal` already pending, as one sent during its start-up, and ignored
// first when `ignored`; its output goes to the null device. The wait status.
int run_with_pending_signal(const std::vector<std::string>& args, int signal, bool ignored) {
    std::vector<char*> argv{const_cast<char*>(SELFTEST_GOLDEN_LIVE)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only what is safe between fork and exec in a process with threads.
        if (ignored) {
            ::signal(signal, SIG_IGN);
        }
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        ::sigprocmask(SIG_BLOCK, &set, nullptr);
        ::kill(::getpid(), signal);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// A listing, the help and a command-line error have nothing to clean up and start no handling
// for stop requests, yet one that came during start-up is not dropped: it ends them by its
// signal. One ignored from the start stays ignored.
TEST(StartUp, AStopRequestEndsAProgramThatRunsNoTests) {
    struct Row {
        std::vector<std::string> args;
        int signal;
        bool ignored;
        int ended_by;  // 0: exited
        int exit_status;
    };
    const Row rows[] = {
        {{"--list"}, SIGTERM, false, SIGTERM, 0},         {{"--help"}, SIGINT, false, SIGINT, 0},
        {{"--no-such-option"}, SIGHUP, false, SIGHUP, 0}, {{"--list"}, SIGHUP, true, 0, 0},
        {{"--no-such-option"}, SIGINT, true, 0, failed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(fmt::format("{} {}{}", row.args.front(), sigabbrev_np(row.signal),
                                 row.ignored ? " ignored" : ""));
        const int status = run_with_pending_signal(row.args, row.signal, row.ignored);
        if (row.ended_by != 0) {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), row.ended_by);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), row.exit_status);
        }
    }
}

// One that escaped the group and holds the output fails the test after the grace period.
TEST(ToolLifetime, OutputHeldByAnEscapedProcessFailsTheTestAfterTheGracePeriod) {
    const ScratchDir scratch;
    const GoldenRun run =
        run_golden_live(scratch, SELFTEST_FAULTY_QUORL, {{"FAULTY_MODE", "escape"}},
                        {"--exact", "golden_list_empty"});
    const std::vector<ToolNote> tools = tool_notes(scratch);
    for (const ToolNote& tool : tools) {
        ::kill(tool.child, SIGKILL);  // out of every group golden_live knows
    }
    EXPECT_EQ(tools.size(), 1U) << "the tool left no process";
    EXPECT_EQ(run.status, failed) << describe(run);
    EXPECT_EQ(failure_message(run.report, "golden_list_empty"),
              "failed to run live.sh list: the tool's output stayed open 1000 ms after the tool "
              "exited: a process it started outside its process group still holds it")
        << describe(run);
    expect_nothing_left(scratch);
}

// The variables of a golden_live started by sh.
EnvVars shell_env(const ScratchDir& scratch) {
    return {{"GOLDEN", SELFTEST_GOLDEN_LIVE},
            {"QUORL_BINARY", SELFTEST_QUORL},
            {"TMPDIR", scratch.tmp().string()}};
}

// `golden_live | head -c 20`: the write error ends the run as an I/O failure after the clean-up.
TEST(EarlyEnd, ABrokenPipeIsAnIoErrorAfterTheCleanUp) {
    const ScratchDir scratch;
    platform::ProcessLaunch launch;
    launch.program = "/bin/sh";
    launch.args = {"-c",
                   "{ \"$GOLDEN\" --test-threads 4 2>\"$ERR\"; echo $? > \"$STATUS\"; } | "
                   "head -c 20 >/dev/null"};
    launch.env_overrides = shell_env(scratch);
    launch.env_overrides.insert(launch.env_overrides.end(),
                                {{"ERR", (scratch.cwd() / "err").string()},
                                 {"STATUS", (scratch.cwd() / "status").string()}});
    platform::run_and_capture(launch);
    std::ifstream status_file(scratch.cwd() / "status");
    int status = 0;
    status_file >> status;
    std::ifstream err_file(scratch.cwd() / "err");
    const std::string errors((std::istreambuf_iterator<char>(err_file)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(status, failed) << errors;
    EXPECT_EQ(errors,
              "error: io error when listing tests: os error 32 (broken pipe): Broken pipe\n");
    expect_nothing_left(scratch);
}

// Early ends while golden_list_empty stalls reading its golden file, past the time tests get to
// unwind: its home is removed all the same, and nothing is named as left. The other tests' tools
// hang until their time limit fails them, a second in, well after golden_list_empty has stalled.
TEST(EarlyEnd, ATestThatDoesNotUnwindHasItsHomeRemoved) {
    struct Row {
        std::string_view label;
        std::string command;  // run by sh with $INSTALLED set
        std::string_view errors;
    };
    const Row rows[] = {
        {"fail-fast",
         "GOLDEN_UNSTABLE=1 \"$INSTALLED\" --color never -Z unstable-options --fail-fast "
         "--test-threads 2 golden_list_empty golden_list_psyches_empty >/dev/null",
         ""},
        // The second failure's line meets the closed pipe.
        {"broken pipe",
         "{ { \"$INSTALLED\" --color never --test-threads 2 golden_list_empty "
         "golden_list_psyches_empty golden_unknown_cmd; echo $? >&3; } | head -c 20 >/dev/null; "
         "} 3>&1",
         "error: io error when listing tests: os error 32 (broken pipe): Broken pipe\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const ScratchDir scratch;
        StalledInstall install(scratch);
        GoldenRun run;
        std::thread golden([&] {
            run = run_in_scratch("/bin/sh", scratch, SELFTEST_FAULTY_QUORL,
                                 {{"FAULTY_MODE", "list_exit_3_others_hang"},
                                  {"GOLDEN_TOOL_TIMEOUT", "1"},
                                  {"INSTALLED", install.golden_live().string()}},
                                 {"-c", row.command});
        });
        const bool stalled = install.wait_until_stalled();
        golden.join();
        ASSERT_TRUE(stalled) << "golden_list_empty never read its golden file";
        // The shell reports the pipeline's status, or golden_live's own through descriptor 3.
        const int status = run.report.empty() ? run.status.value_or(-1) : std::stoi(run.report);
        EXPECT_EQ(status, failed) << describe(run);
        EXPECT_EQ(run.errors, row.errors);
        expect_nothing_left(scratch);
    }
}

// A tool whose `live list` prints 64 MiB: golden_list_empty is a long time in making its failure
// message when the run ends early; its home goes all the same.
TEST(EarlyEnd, ATestStillFailingAtTheEndHasItsHomeRemoved) {
    struct Row {
        std::string_view label;
        std::string_view faulty_mode;
        std::string command;  // run by sh
        std::string_view errors;
    };
    const Row rows[] = {
        // The other test's tool hangs until its time limit fails it, a second in.
        {"fail-fast", "list_64_mib_others_hang",
         "GOLDEN_UNSTABLE=1 GOLDEN_TOOL_TIMEOUT=1 \"$GOLDEN\" --color never -Z unstable-options "
         "--fail-fast --test-threads 2 golden_list_empty golden_list_psyches_empty >/dev/null",
         ""},
        // The pipe closes once a few tests have finished, after golden_list_empty has started.
        {"broken pipe", "list_64_mib",
         "{ { \"$GOLDEN\" --color never --test-threads 2; echo $? >&3; } | head -c 300 "
         ">/dev/null; } 3>&1",
         "error: io error when listing tests: os error 32 (broken pipe): Broken pipe\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const ScratchDir scratch;
        const GoldenRun run =
            run_in_scratch("/bin/sh", scratch, SELFTEST_FAULTY_QUORL,
                           {{"FAULTY_MODE", std::string(row.faulty_mode)}}, {"-c", row.command});
        const int status = run.report.empty() ? run.status.value_or(-1) : std::stoi(run.report);
        EXPECT_EQ(status, failed) << describe(run);
        EXPECT_EQ(run.errors, row.errors);
        expect_nothing_left(scratch);
    }
}

// Under a descriptor limit as low as 5, soft and hard (the standard streams and two more), every
// home goes, however deep its fixtures: nothing the run holds for its whole length takes the
// descriptors that removing a home needs.
TEST(Descriptors, ALowLimitLeavesNoHome) {
    for (const int limit : {5, 6, 7, 8}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        const ScratchDir scratch;
        const GoldenRun run =
            run_in_scratch("/bin/sh", scratch, SELFTEST_QUORL, {},
                           {"-c", "ulimit -n " + std::to_string(limit) +
                                      " && exec \"$GOLDEN\" --color never --test-threads 1"});
        EXPECT_TRUE(run.status == 0 || run.status == failed) << describe(run);
        EXPECT_EQ(run.errors.find("could not be removed"), std::string::npos) << describe(run);
        expect_nothing_left(scratch);
    }
}

// Output that cannot be written, and a colour capability that cannot be expanded, end the run
// with one error line and status 101, never with success or an abort; nothing is left behind.
TEST(EarlyEnd, ReportsThatCannotBeWrittenAreIoErrors) {
    struct Row {
        std::string_view label;
        std::string_view command;  // run by sh with $GOLDEN, $LOG and $TERMINFO set
        std::string_view error;    // the start of standard error
    };
    const Row rows[] = {
        {"help to a full device", "\"$GOLDEN\" --help >/dev/full",
         "error: io error when listing tests: os error 28"},
        {"listing to a full device", "\"$GOLDEN\" --list >/dev/full",
         "error: io error when listing tests: os error 28"},
        {"standard output closed", "\"$GOLDEN\" --logfile \"$LOG\" >&-",
         "error: io error when listing tests: os error 9"},
        {"setaf that cannot be expanded",
         "TERM=bad \"$GOLDEN\" --color always --exact golden_list_empty >/dev/null",
         "error: io error when listing tests: the terminal's colour capability cannot be expanded: "
         "unknown format code 'Z'"},
    };
    const ScratchDir scratch;
    const fs::path terminfo = scratch.cwd() / "terminfo";
    std::ofstream(scratch.cwd() / "bad.ti")
        << "bad|colours that cannot be expanded,\n\tcolors#8, setaf=%p1%Z, setab=\\E[4%p1%dm, "
           "sgr0=\\E[0m,\n";
    const platform::ProcessResult compiled = platform::run_and_capture(
        {"tic", {"-o", terminfo.string(), (scratch.cwd() / "bad.ti").string()}, {}, std::nullopt});
    ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        platform::ProcessLaunch launch;
        launch.program = "/bin/sh";
        launch.args = {"-c", std::string(row.command)};
        launch.env_overrides = shell_env(scratch);
        launch.env_overrides.insert(
            launch.env_overrides.end(),
            {{"TERMINFO", terminfo.string()}, {"LOG", (scratch.cwd() / "log").string()}});
        const platform::ProcessResult result = platform::run_and_capture(launch);
        EXPECT_EQ(result.exit_code, failed) << result.err;
        EXPECT_TRUE(result.err.starts_with(row.error)) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        expect_nothing_left(scratch);
    }
    // The report never lands in the run log that took the place of a closed standard output.
    std::ifstream log(scratch.cwd() / "log");
    const std::string logged((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(logged.find("running"), std::string::npos) << logged;
}

#if SELFTEST_GOLDEN_LIVE_DEBUG_INFO
// With backtraces on, a failure's first frame is the failing check in golden_live's own source at
// the line the report names, and the test body follows; the runner's machinery is left out and no
// frame of the program is a bare address.
TEST(Backtrace, StartsAtTheFailingCheckThenTheTestBody) {
    const ScratchDir scratch;
    const std::string test = "pick_spec_resolve_invalid_id_returns_error";
    const GoldenRun run = run_golden_live(
        scratch, SELFTEST_FAULTY_QUORL,
        {{"FAULTY_MODE", "resolve_exit_2"}, {"GOLDEN_BACKTRACE", "1"}}, {"--exact", test});
    ASSERT_EQ(run.status, failed) << run.report << run.errors;
    std::smatch location;
    ASSERT_TRUE(std::regex_search(
        run.report, location, std::regex(R"(panicked at tests[/\\]golden_live\.cpp:(\d+):\d+:\n)")))
        << run.report;
    std::smatch frames;
    ASSERT_TRUE(std::regex_search(
        run.report, frames,
        std::regex(
            R"(\nstack backtrace:\n   0: golden::[^\n]*\n +at /[^\n]*tests/golden_live\.cpp:)"
            R"((\d+)\n   1: golden::)" +
            test +
            R"(_runner_body\(\)\n +at /[^\n]*tests/golden_live\.cpp:\d+\n)"
            R"(      \.\.\. \d+ frames below the test body \(`GOLDEN_BACKTRACE=full` )"
            R"(shows them\)\n\n)")))
        << run.report;
    EXPECT_EQ(frames[1].str(), location[1].str()) << run.report;
    EXPECT_EQ(run.report.find("runner::execute_test"), std::string::npos) << run.report;
    for (const std::string_view machinery : {"runner::fail", "TestFailure", "assert_eq"}) {
        EXPECT_EQ(run.report.find(machinery), std::string::npos) << machinery << run.report;
    }
    EXPECT_FALSE(
        std::regex_search(run.report, std::regex(R"(: 0x[0-9a-f]+ in [^\n]*golden_live\n)")))
        << run.report;

    // A check through a `_msg` assertion inside a shared operation starts at that operation too;
    // `full` goes on below the body, still without the machinery.
    const GoldenRun full =
        run_golden_live(scratch, SELFTEST_FAULTY_QUORL,
                        {{"FAULTY_MODE", "list_exit_3"}, {"GOLDEN_BACKTRACE", "full"}},
                        {"--exact", "golden_list_empty"});
    ASSERT_EQ(full.status, failed) << full.report << full.errors;
    EXPECT_TRUE(std::regex_search(
        full.report,
        std::regex(
            R"(\nstack backtrace:\n   0: golden::\(anonymous namespace\)::expect_golden_exit_)"
            R"(code[^\n]*\n +at /[^\n]*tests/golden_live\.cpp:\d+\n)")))
        << full.report;
    EXPECT_NE(full.report.find("runner::execute_test"), std::string::npos) << full.report;
    EXPECT_EQ(full.report.find("frames below the test body"), std::string::npos) << full.report;
    EXPECT_EQ(full.report.find("assert_eq_msg"), std::string::npos) << full.report;
}
#endif

}  // namespace
}  // namespace golden
