// golden_live at the edges that only POSIX systems have: stopped by a signal, a tool's process
// that leaves its process group, output into a pipe that closes, a full device or a closed
// descriptor, a terminal description that cannot be expanded, and backtraces named from the
// debug information.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <algorithm>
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

namespace golden {
namespace {

namespace fs = std::filesystem;

constexpr int failed = 101;

class Interruption : public ::testing::TestWithParam<int> {};

TEST_P(Interruption, EndsEveryToolRemovesEveryHomeAndEndsByTheSameSignal) {
    const int signal = GetParam();
    const ScratchDir scratch;
    GoldenRun run;
    // The JUnit file of the run is never half written: nothing of it stays after a stop.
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
    EXPECT_EQ(run.report, "\nrunning 14 tests\n") << "nothing is reported after the stop";
    expect_nothing_left(scratch);
    EXPECT_EQ(entries_of(reports), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, Interruption, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal_info) {
                             return std::string(sigabbrev_np(signal_info.param));
                         });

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
    platform::ProcessSpec launch;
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
        platform::ProcessSpec launch;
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
            test + R"(_runner_body\(\)\n +at /[^\n]*tests/golden_live\.cpp:\d+\n)")))
        << run.report;
    EXPECT_EQ(frames[1].str(), location[1].str()) << run.report;
    for (const std::string_view machinery : {"runner::fail", "TestFailure", "assert_eq"}) {
        EXPECT_EQ(run.report.find(machinery), std::string::npos) << machinery << run.report;
    }
    EXPECT_FALSE(
        std::regex_search(run.report, std::regex(R"(: 0x[0-9a-f]+ in [^\n]*golden_live\n)")))
        << run.report;
}

}  // namespace
}  // namespace golden
