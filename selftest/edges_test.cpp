// golden_live at the edges: interrupted, fed tools that leave processes behind or never end,
// writing into a pipe that closes, stopped by --fail-fast, given hostile documents. Each run must
// end as documented and leave no sandbox home and no tool process behind.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "golden_run.hpp"
#include "platform/process.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int failed = 101;

std::string describe(const GoldenRun& run) {
    return fmt::format("golden_live status {} signal {}\n--- stdout ---\n{}--- stderr ---\n{}",
                       run.status ? std::to_string(*run.status) : "none", run.signal, run.report,
                       run.errors);
}

// A tool script in the scratch directory. Scripts note the processes they start, one id a line,
// in $FAULTY_DUMP_DIR/pids, so the test can look for what was left running.
std::string write_tool(const ScratchDir& scratch, std::string_view body) {
    const fs::path path = scratch.cwd() / "tool.sh";
    std::ofstream(path) << "#!/bin/sh\npids=\"$FAULTY_DUMP_DIR/pids\"\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
}

std::vector<pid_t> noted_pids(const ScratchDir& scratch) {
    std::ifstream file(scratch.dump() / "pids");
    std::vector<pid_t> pids;
    for (long pid = 0; file >> pid;) {
        pids.push_back(static_cast<pid_t>(pid));
    }
    return pids;
}

// True once `pid` is gone, or a zombie that whoever adopted it is about to reap.
bool process_ends(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)),
                               std::istreambuf_iterator<char>());
        const auto close_paren = text.rfind(')');
        if (!stat || close_paren == std::string::npos || text.substr(close_paren + 2, 1) == "Z") {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void expect_nothing_left(const ScratchDir& scratch) {
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{})
        << "left behind in the temporary directory";
    for (const pid_t pid : noted_pids(scratch)) {
        EXPECT_TRUE(process_ends(pid)) << "tool process " << pid << " still runs";
    }
}

// Waits (boundedly) until `count` tool runs have noted their parent, golden_live, and returns it.
pid_t wait_for_tools(const ScratchDir& scratch, std::size_t count) {
    for (int i = 0; i < 2000; ++i) {
        std::ifstream file(scratch.dump() / "parents");
        std::vector<long> parents{std::istream_iterator<long>(file), std::istream_iterator<long>()};
        if (parents.size() >= count) {
            return static_cast<pid_t>(parents.front());
        }
        std::this_thread::sleep_for(10ms);
    }
    return 0;
}

// Each run notes its parent, then sleeps with a child of its own.
constexpr std::string_view endless_tool =
    "sleep 30 &\necho $! >> \"$pids\"\necho $$ >> \"$pids\"\n"
    "echo $PPID >> \"$FAULTY_DUMP_DIR/parents\"\nwait\n";

class Interruption : public ::testing::TestWithParam<int> {};

TEST_P(Interruption, EndsEveryToolRemovesEveryHomeAndEndsByTheSameSignal) {
    const int signal = GetParam();
    const ScratchDir scratch;
    const std::string tool = write_tool(scratch, endless_tool);
    GoldenRun run;
    // The JUnit file of the run is never half written: nothing of it stays after a stop.
    const std::filesystem::path reports = scratch.cwd() / "reports";
    std::filesystem::create_directory(reports);
    const EnvVars xml = {{"XML_OUTPUT_FILE", (reports / "report.xml").string()}};
    std::thread golden([&] { run = run_golden_live(scratch, tool, xml, {"--test-threads", "3"}); });
    const pid_t golden_pid = wait_for_tools(scratch, 3);
    ASSERT_GT(golden_pid, 0) << "the tools did not start";
    ::kill(golden_pid, signal);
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

// A tool that leaves a process behind: inside its group it is ended and the test passes at once;
// one that escaped the group and holds the output fails the test after the grace period.
TEST(ToolLifetime, WhatAToolLeavesInItsGroupIsEndedAtItsExit) {
    const ScratchDir scratch;
    const std::string tool = write_tool(
        scratch, "sleep 30 &\necho $! >> \"$pids\"\nexec \"$FAULTY_REAL_QUORL\" \"$@\"\n");
    const GoldenRun run = run_golden_live(scratch, tool, {}, {"--exact", "golden_list_empty"});
    EXPECT_EQ(run.status, 0) << describe(run);
    expect_nothing_left(scratch);
}

TEST(ToolLifetime, OutputHeldByAnEscapedProcessFailsTheTestAfterTheGracePeriod) {
    const ScratchDir scratch;
    const std::string tool = write_tool(scratch,
                                        "f=\"$FAULTY_DUMP_DIR/escaped\"\n"
                                        "setsid sh -c 'echo $$ > '\"$f\"'; exec sleep 30' &\n"
                                        "while [ ! -s \"$f\" ]; do sleep 0.01; done\n"
                                        "exec \"$FAULTY_REAL_QUORL\" \"$@\"\n");
    const GoldenRun run = run_golden_live(scratch, tool, {}, {"--exact", "golden_list_empty"});
    std::ifstream escaped(scratch.dump() / "escaped");
    long escaped_pid = 0;
    escaped >> escaped_pid;
    if (escaped_pid > 0) {
        ::kill(static_cast<pid_t>(escaped_pid), SIGKILL);  // out of every group golden_live knows
    }
    EXPECT_EQ(run.status, failed) << describe(run);
    EXPECT_EQ(failure_message(run.report, "golden_list_empty"),
              "failed to run live.sh list: the tool's output stayed open 1000 ms after the tool "
              "exited: a process it started outside its process group still holds it")
        << describe(run);
    expect_nothing_left(scratch);
}

TEST(ToolLifetime, ARunPastTheToolTimeoutIsEndedWithWhatItStarted) {
    const ScratchDir scratch;
    const std::string tool = write_tool(scratch, endless_tool);
    const GoldenRun run = run_golden_live(scratch, tool, {{"GOLDEN_TOOL_TIMEOUT", "1"}},
                                          {"--exact", "golden_list_empty"});
    EXPECT_EQ(run.status, failed) << describe(run);
    EXPECT_EQ(failure_message(run.report, "golden_list_empty"),
              "failed to run live.sh list: the tool ran longer than GOLDEN_TOOL_TIMEOUT (1 s) and "
              "was ended with everything it started")
        << describe(run);
    expect_nothing_left(scratch);
}

TEST(ToolLifetime, AnInvalidToolTimeoutStopsTheRunAtStart) {
    const ScratchDir scratch;
    for (const std::string_view value : {"abc", "0", "-1", ""}) {
        const GoldenRun run = run_golden_live(scratch, SELFTEST_QUORL,
                                              {{"GOLDEN_TOOL_TIMEOUT", std::string(value)}}, {});
        EXPECT_EQ(run.status, failed) << describe(run);
        EXPECT_NE(run.errors.find(fmt::format(
                      "GOLDEN_TOOL_TIMEOUT is `{}`, should be a number of at least 1.", value)),
                  std::string::npos)
            << describe(run);
        EXPECT_EQ(run.report, "") << describe(run);
    }
}

// An early end: the tests left running end their tools and remove their homes first.
TEST(EarlyEnd, FailFastEndsTheAbandonedTestsTools) {
    const ScratchDir scratch;
    const std::string tool =
        write_tool(scratch, fmt::format("if [ \"$2\" = list ]; then exit 3; fi\n{}", endless_tool));
    const GoldenRun run =
        run_golden_live(scratch, tool, {{"GOLDEN_UNSTABLE", ""}},
                        {"-Z", "unstable-options", "--fail-fast", "--test-threads", "4", "--exact",
                         "golden_list_empty", "golden_list_psyches_empty", "golden_unknown_cmd",
                         "golden_clear_psyche_none"});
    EXPECT_EQ(run.status, failed) << describe(run);
    EXPECT_NE(run.report.find("0 passed; 1 failed;"), std::string::npos) << describe(run);
    expect_nothing_left(scratch);
}

// `golden_live | head -c 20`: the write error ends the run as an I/O failure after the clean-up.
TEST(EarlyEnd, ABrokenPipeIsAnIoErrorAfterTheCleanUp) {
    const ScratchDir scratch;
    const std::string tool = write_tool(scratch, "exec \"$FAULTY_REAL_QUORL\" \"$@\"\n");
    platform::ProcessSpec launch;
    launch.program = "/bin/sh";
    launch.args = {"-c",
                   "{ \"$GOLDEN\" --test-threads 4 2>\"$ERR\"; echo $? > \"$STATUS\"; } | "
                   "head -c 20 >/dev/null"};
    launch.env_overrides = {{"GOLDEN", SELFTEST_GOLDEN_LIVE},
                            {"QUORL_BINARY", tool},
                            {"FAULTY_REAL_QUORL", SELFTEST_QUORL},
                            {"FAULTY_DUMP_DIR", scratch.dump().string()},
                            {"TMPDIR", scratch.tmp().string()},
                            {"ERR", (scratch.cwd() / "err").string()},
                            {"STATUS", (scratch.cwd() / "status").string()}};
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
    const std::string tool = write_tool(scratch, "exec \"$FAULTY_REAL_QUORL\" \"$@\"\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        platform::ProcessSpec launch;
        launch.program = "/bin/sh";
        launch.args = {"-c", std::string(row.command)};
        launch.env_overrides = {
            {"GOLDEN", SELFTEST_GOLDEN_LIVE},         {"QUORL_BINARY", tool},
            {"FAULTY_REAL_QUORL", SELFTEST_QUORL},    {"FAULTY_DUMP_DIR", scratch.dump().string()},
            {"TMPDIR", scratch.tmp().string()},       {"TERMINFO", terminfo.string()},
            {"LOG", (scratch.cwd() / "log").string()}};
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

// Hostile output: a document nested 5,000 levels deep fails the pick-spec tests with their usual
// messages (the debug rendering cut with a mark), and the other tests still run.
TEST(HostileOutput, ADeeplyNestedDocumentFailsOnlyItsTest) {
    std::string cut;
    for (int i = 0; i < 64; ++i) {
        cut += "Array [";
    }
    cut += "Array [\u2026]" + std::string(64, ']');
    const std::string nested = std::string(5000, '[') + std::string(5000, ']');
    struct Row {
        std::string_view mode;
        std::string_view test;
        std::string message;
    };
    const Row rows[] = {
        {"zero_deep_kind", "pick_spec_zero_agents_emits_prompt_new",
         fmt::format("assertion `left == right` failed\n  left: {}\n right: \"prompt-new\"", cut)},
        {"resolve_deep_error", "pick_spec_resolve_invalid_id_returns_error",
         fmt::format("invalid id should set error field; got {{\"kind\":\"resolve\",\"error\":{}}}",
                     nested)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        const ScratchDir scratch;
        const GoldenRun run =
            run_golden_live(scratch, SELFTEST_FAULTY_QUORL,
                            {{"FAULTY_MODE", std::string(row.mode)}}, {"--test-threads", "2"});
        EXPECT_EQ(run.status, failed) << run.errors;
        EXPECT_NE(run.report.find("test result: FAILED. 9 passed; 5 failed;"), std::string::npos)
            << run.errors;
        EXPECT_TRUE(failure_message(run.report, row.test) == row.message);
        expect_nothing_left(scratch);
    }
}

}  // namespace
}  // namespace golden
