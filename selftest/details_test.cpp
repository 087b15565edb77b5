// The failure workflow against real runs: details after the unchanged failure report, the update
// mode and its refusals, another golden directory, and a kept sandbox home whose re-run line
// reproduces the failure by hand.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "golden_run.hpp"
#include "platform/process.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

constexpr int passed = 0;
constexpr int failed = 101;

std::string describe(const GoldenRun& run) {
    return fmt::format("golden_live status {}\n--- stdout ---\n{}--- stderr ---\n{}",
                       run.status ? std::to_string(*run.status) : "none (signal)", run.report,
                       run.errors);
}

// The details block of the one failing test of a run.
std::string details_of(const GoldenRun& run) {
    const std::size_t start = run.report.find("\n=== details ===\n");
    const std::size_t end = run.report.find("\n\nfailures:\n    ");
    if (start == std::string::npos || end == std::string::npos || end < start) {
        return "<no details>";
    }
    return run.report.substr(start + 17, end - start - 17);
}

std::string read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every file of a golden directory and its bytes.
std::map<std::string, std::string> golden_files(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : entries_of(dir)) {
        files[name] = read_bytes(dir / name);
    }
    return files;
}

// A copy of the project's golden files in the scratch directory, for a run to change.
fs::path copy_golden_files(const ScratchDir& scratch) {
    const fs::path dir = scratch.cwd() / "golden";
    fs::copy(SELFTEST_GOLDEN_DIR, dir, fs::copy_options::recursive);
    return dir;
}

GoldenRun run_faulty(const ScratchDir& scratch, std::string_view mode, EnvVars env,
                     std::string_view test) {
    env.emplace_back("FAULTY_MODE", std::string(mode));
    return run_golden_live(scratch, SELFTEST_FAULTY_QUORL, env,
                           {"--exact", std::string(test), "--test-threads", "1"});
}

// The check's message stays as it is without details; the details follow the report.
TEST(Details, AnAddedLineShowsItsDiffTheGoldenFileAndHowToAcceptIt) {
    const ScratchDir scratch;
    const GoldenRun run =
        run_faulty(scratch, "list_extra_line", {{"GOLDEN_DETAILS", "1"}}, "golden_list_empty");
    ASSERT_EQ(run.status, failed) << describe(run);
    const std::optional<std::string> message = failure_message(run.report, "golden_list_empty");
    ASSERT_TRUE(message) << describe(run);
    EXPECT_TRUE(
        message->starts_with("assertion `left == right` failed\n"
                             "  left: [101, 120, 116, 114, 97, 32, 108, 105, 110, 101, 10]"
                             "\n right: []\nnote: run with `GOLDEN_BACKTRACE=1`"))
        << *message;
    const std::string details = details_of(run);
    // The golden file as golden_live names it (on Windows with the separators it joined it with).
    const std::size_t golden_at = details.find("golden file: ");
    ASSERT_NE(golden_at, std::string::npos) << details;
    const std::string golden =
        details.substr(golden_at + 13, details.find('\n', golden_at) - golden_at - 13);
    EXPECT_TRUE(fs::equivalent(golden, fs::path(SELFTEST_GOLDEN_DIR) / "list_empty.stdout"))
        << golden;
    EXPECT_NE(details.find(fmt::format(
                  "golden file: {0}\ndiff from the golden file (-) to the tool's standard output "
                  "(+):\n--- {0}\n+++ the tool's standard output\n@@ -0,0 +1,1 @@\n+extra line\n"
                  "to accept the tool's output as the golden file: ",
                  golden)),
              std::string::npos)
        << details;
    EXPECT_NE(details.find("GOLDEN_UPDATE=1 "), std::string::npos) << details;
    EXPECT_TRUE(details.ends_with(" --exact golden_list_empty\n")) << details;
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});
}

// Under GOLDEN_DIR the details compare with that directory's file, and their accept line, run as
// it stands, rewrites that file and leaves the project's golden files alone.
TEST(Details, UnderAnotherGoldenDirectoryTheAcceptLineRewritesThatDirectory) {
    const ScratchDir scratch;
    const fs::path dir = copy_golden_files(scratch);
    const std::map<std::string, std::string> original = golden_files(dir);
    const std::map<std::string, std::string> project = golden_files(SELFTEST_GOLDEN_DIR);
    const GoldenRun run =
        run_faulty(scratch, "list_extra_line", {{"GOLDEN_DETAILS", "1"}, {"GOLDEN_DIR", "golden"}},
                   "golden_list_empty");
    ASSERT_EQ(run.status, failed) << describe(run);
    const std::string details = details_of(run);
    const std::size_t golden_at = details.find("golden file: ");
    ASSERT_NE(golden_at, std::string::npos) << details;
    const std::string golden =
        details.substr(golden_at + 13, details.find('\n', golden_at) - golden_at - 13);
    EXPECT_TRUE(fs::equivalent(golden, dir / "list_empty.stdout")) << golden;

    constexpr std::string_view accept = "to accept the tool's output as the golden file: ";
    const std::size_t accept_at = details.find(accept);
    ASSERT_NE(accept_at, std::string::npos) << details;
    const std::size_t line_start = accept_at + accept.size();
    const std::string line =
        details.substr(line_start, details.find('\n', line_start) - line_start);
    // Checked before the line runs: without the variable it would rewrite the project's files.
    ASSERT_NE(line.find("GOLDEN_DIR=golden"), std::string::npos) << line;
#ifndef _WIN32
    platform::ProcessLaunch shell;
    shell.program = "/bin/sh";
    shell.args = {"-c", line};
    shell.env_overrides = {{"FAULTY_MODE", "list_extra_line"},
                           {"FAULTY_REAL_QUORL", SELFTEST_QUORL},
                           {"GOLDEN_DETAILS", ""},
                           {"GOLDEN_KEEP_SANDBOX", ""},
                           {"CI", ""}};
    const EnvVars temp = temp_dir_env(scratch.tmp());
    shell.env_overrides.insert(shell.env_overrides.end(), temp.begin(), temp.end());
    const platform::ProcessResult accepted = platform::run_and_capture(shell);
    EXPECT_EQ(accepted.exit_code, passed) << accepted.out.view() << accepted.err.view();
    EXPECT_EQ(accepted.err.view(),
              fmt::format("golden update: wrote {}\ngolden update: 1 golden file changed\n",
                          (dir / "list_empty.stdout").string()));
    std::map<std::string, std::string> expected = original;
    expected["list_empty.stdout"] = "extra line\n";
    EXPECT_EQ(golden_files(dir), expected);
#endif
    EXPECT_EQ(golden_files(SELFTEST_GOLDEN_DIR), project);
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});
}

TEST(Details, EndingsAndJsonValuesAreNamed) {
    struct Row {
        std::string_view mode;
        std::string_view test;
        std::string_view wanted;
    };
    const std::vector<Row> rows = {
#ifndef _WIN32
        {"list_segfault", "golden_list_empty", "ended: killed by signal 11 (SIGSEGV)\n"},
        {"fork_killed", "fork_no_context_exits_1", "ended: killed by signal 15 (SIGTERM)\n"},
#endif
        {"list_exit_126", "golden_list_empty",
         "GOLDEN_UPDATE=1 does not record this run: the tool did not end with an exit code of its "
         "own (killed, or 126 or 127)\n"},
        {"pick_second_wrong", "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
         "failing value: options[1].label\ndocument:\n  | {\n  |   \"kind\": \"pick\",\n"},
        {"all_live_body_addendum_null", "pick_spec_all_online_agents_emits_all_live",
         "failing value: body_addendum\n"},
        {"zero_kind_number", "pick_spec_zero_agents_emits_prompt_new", "failing value: kind\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        const ScratchDir scratch;
        const GoldenRun run = run_faulty(scratch, row.mode, {{"GOLDEN_DETAILS", "1"}}, row.test);
        EXPECT_EQ(run.status, failed) << describe(run);
        EXPECT_NE(details_of(run).find(row.wanted), std::string::npos) << describe(run);
    }
}

TEST(Details, AToolThatCannotStartIsNamedWithItsPath) {
    const ScratchDir scratch;
    const std::string dir = scratch.cwd().string();
    const GoldenRun run =
        run_golden_live(scratch, dir, {{"GOLDEN_DETAILS", "1"}}, {"--exact", "golden_unknown_cmd"});
    EXPECT_EQ(run.status, failed) << describe(run);
    EXPECT_NE(
        details_of(run).find(fmt::format("the tool could not be started from {} (os error", dir)),
        std::string::npos)
        << describe(run);
}

TEST(Update, AnAddedLineRewritesExactlyThatGoldenFileAndTheNextRunPasses) {
    const ScratchDir scratch;
    const fs::path dir = copy_golden_files(scratch);
    const std::map<std::string, std::string> original = golden_files(dir);
    const fs::path stdout_file = dir / "list_empty.stdout";
    const fs::perms perms = fs::status(stdout_file).permissions();

    const GoldenRun update =
        run_faulty(scratch, "list_extra_line", {{"GOLDEN_UPDATE", "1"}, {"GOLDEN_DIR", "golden"}},
                   "golden_list_empty");
    EXPECT_EQ(update.status, passed) << describe(update);
    EXPECT_EQ(update.errors, fmt::format("golden update: wrote {}\ngolden update: 1 golden file "
                                         "changed\n",
                                         stdout_file.string()))
        << describe(update);
    std::map<std::string, std::string> expected = original;
    expected["list_empty.stdout"] = "extra line\n";
    EXPECT_EQ(golden_files(dir), expected);
    EXPECT_EQ(fs::status(stdout_file).permissions(), perms);

    const GoldenRun again =
        run_faulty(scratch, "list_extra_line", {{"GOLDEN_DIR", dir.string()}}, "golden_list_empty");
    EXPECT_EQ(again.status, passed) << describe(again);

    // The bundled tool records the original bytes again; unchanged files are not written.
    const GoldenRun restore =
        run_golden_live(scratch, SELFTEST_QUORL,
                        {{"GOLDEN_UPDATE", "1"}, {"GOLDEN_DIR", dir.string()}}, {"golden_"});
    EXPECT_EQ(restore.status, passed) << describe(restore);
    EXPECT_EQ(golden_files(dir), original);
    EXPECT_EQ(restore.errors, fmt::format("golden update: wrote {}\ngolden update: 1 golden file "
                                          "changed\n",
                                          stdout_file.string()))
        << describe(restore);
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});
}

TEST(Update, RefusedOrUnrecordableRunsChangeNoFile) {
    struct Row {
        std::string_view label;
        std::string_view mode;  // empty: the tool is a directory
        EnvVars env;
        std::string_view wanted;  // in standard error
    };
    const std::vector<Row> rows = {
        {"ci",
         "list_extra_line",
         {{"CI", "true"}},
         "GOLDEN_UPDATE=1 is refused because CI is set (`true`): golden files are accepted on a "
         "developer's machine and committed, never rewritten by a CI run.\n"},
        {"killed", "list_killed", {}, "golden update: 0 golden files changed\n"},
        {"exit_126", "list_exit_126", {}, "golden update: 0 golden files changed\n"},
        {"directory", "", {}, "golden update: 0 golden files changed\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const ScratchDir scratch;
        const fs::path dir = copy_golden_files(scratch);
        const std::map<std::string, std::string> original = golden_files(dir);
        EnvVars env = row.env;
        env.emplace_back("GOLDEN_UPDATE", "1");
        env.emplace_back("GOLDEN_DIR", dir.string());
        env.emplace_back("FAULTY_MODE", std::string(row.mode));
        const std::string tool = row.mode.empty() ? dir.string() : SELFTEST_FAULTY_QUORL;
        const GoldenRun run = run_golden_live(scratch, tool, env, {"golden_list_empty"});
        EXPECT_EQ(run.status, failed) << describe(run);
        EXPECT_NE(run.errors.find(row.wanted), std::string::npos) << describe(run);
        EXPECT_EQ(golden_files(dir), original);
        EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});
    }
}

TEST(Settings, InvalidValuesStopTheRunAtStartNamingThem) {
    const std::vector<std::pair<EnvVars, std::string>> rows = {
        {{{"GOLDEN_UPDATE", "yes"}}, "GOLDEN_UPDATE is `yes`, should be `1`, `pending` or empty.\n"},
        {{{"GOLDEN_DETAILS", "2"}}, "GOLDEN_DETAILS is `2`, should be `1`, `0` or empty.\n"},
        {{{"GOLDEN_DIR", "no-such-dir"}}, "GOLDEN_DIR is `no-such-dir`: the directory "},
    };
    for (const auto& [env, wanted] : rows) {
        const ScratchDir scratch;
        const GoldenRun run = run_golden_live(scratch, SELFTEST_QUORL, env, {});
        EXPECT_EQ(run.status, failed) << describe(run);
        EXPECT_NE(run.errors.find(wanted), std::string::npos) << describe(run);
        EXPECT_EQ(run.report, "") << describe(run);
    }
}

#ifndef _WIN32
// A copy of the build's golden_live elsewhere reads as an installation; without QUORL_BINARY and
// without a quorl beside it, the run says where it looked before its tests fail.
TEST(MissingTool, ACopiedBuildNamesThePlacesItLookedIn) {
    const ScratchDir scratch;
    const fs::path copy = scratch.cwd() / "golden_live";
    fs::copy_file(SELFTEST_GOLDEN_LIVE, copy);
    const GoldenRun run =
        run_in_scratch("/bin/sh", scratch, SELFTEST_QUORL, {{"COPY", copy.string()}},
                       {"-c", "unset QUORL_BINARY; exec \"$COPY\" --exact golden_list_empty"});
    EXPECT_EQ(run.status, failed) << describe(run);
    const fs::path beside = (scratch.cwd() / "../lib/golden-live/quorl").lexically_normal();
    EXPECT_EQ(run.errors, fmt::format("warning: QUORL_BINARY is not set and there is no quorl at "
                                      "{0}; looked in: {1} (the tool of golden_live's build), {0} "
                                      "(installed beside golden_live, used when it runs outside "
                                      "its build, missing)\n",
                                      beside.string(), SELFTEST_QUORL))
        << describe(run);
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});
}

// The kept home holds what the tool left, and its re-run line gives the same output by hand.
TEST(KeepSandbox, AFailedTestKeepsItsHomeAndItsReRunLineReproducesTheFailure) {
    const ScratchDir scratch;
    const GoldenRun run =
        run_golden_live(scratch, SELFTEST_FAULTY_QUORL,
                        {{"GOLDEN_KEEP_SANDBOX", "1"}, {"FAULTY_MODE", "list_extra_line"}},
                        {"--test-threads", "1", "golden_list_empty", "golden_list_psyches_empty"});
    EXPECT_EQ(run.status, failed) << describe(run);
    const std::vector<std::string> left = entries_of(scratch.tmp());
    ASSERT_EQ(left.size(), 1U) << "only the failed test's home is kept";
    const std::string home = (scratch.tmp() / left[0]).string();
    EXPECT_EQ(run.errors,
              fmt::format("note: the sandbox home {} of a failed test is kept\n", home));
    const std::string details = details_of(run);
    EXPECT_TRUE(details.starts_with(fmt::format("sandbox home kept: {}\nre-run by hand: ", home)))
        << details;
    const std::size_t line_start = details.find("re-run by hand: ") + 16;
    const std::string line =
        details.substr(line_start, details.find('\n', line_start) - line_start);

    platform::ProcessLaunch shell;
    shell.program = "/bin/sh";
    shell.args = {"-c", line};
    shell.env_overrides = {{"FAULTY_MODE", "list_extra_line"},
                           {"FAULTY_REAL_QUORL", SELFTEST_QUORL}};
    const platform::ProcessResult by_hand = platform::run_and_capture(shell);
    EXPECT_EQ(by_hand.exit_code, 0);
    EXPECT_EQ(by_hand.out.view(), "extra line\n");
    EXPECT_EQ(by_hand.err.view(), "No online live agents. Pass --all to include offline.\n");
    fs::remove_all(scratch.tmp() / left[0]);
}
#endif

}  // namespace
}  // namespace golden
