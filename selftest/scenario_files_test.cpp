// Scenario files through the golden_live program: a bad file stops a listing or a run before any
// test, a failing expectation is reported at its own line with the details of the built-in
// tests, and update mode writes a scenario's first golden files only from a run it accepts.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "golden_run.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// Starts golden_live as a child process with GOLDEN_SCENARIOS naming a directory of small TOML
// files, then judges it by its exit status, both output streams and the files on disk. Each test
// fills its scratch directory before the run, because the child reads the scenarios from there,
// and a second run in the same directory sees what the first one wrote. The helpers work in binary
// mode, so that golden files keep their exact bytes on every platform. Expected paths are built
// from the scratch directory, whose location is known only at run time.
void write_text(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so this cannot tell an absent file from
// an empty one; use fs::exists where that matters.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string described(const GoldenRun& run) {
    return fmt::format("status {}\n--- stdout ---\n{}--- stderr ---\n{}",
                       run.status ? std::to_string(*run.status) : "none", run.report, run.errors);
}

// A directory of scenario files inside the scratch directory.
fs::path scenario_dir(const ScratchDir& scratch) {
    // The tests pass the relative value `scenarios`, which the child resolves against its working
    // directory, scratch.cwd(), so this name and that value must stay the same.
    const fs::path dir = scratch.cwd() / "scenarios";
    fs::create_directories(dir);
    return dir;
}

TEST(ScenarioFiles, BadFilesStopTheListingAndTheRunBeforeAnyTest) {
    const ScratchDir scratch;
    const fs::path dir = scenario_dir(scratch);
    // A valid neighbour: the empty report expected below shows that it is neither listed nor run
    // while another file is bad.
    write_text(dir / "a_good.toml", "args = [\"list\"]\n[[expect]]\nexit_code = 0\n");
    write_text(dir / "b_bad.toml",
               "args = [\"list\"]\n[[fixtures.file]]\npath = \"../outside\"\n[[expect]]\n"
               "stdout_has = \"x\"\n");
    write_text(dir / "c_bad.toml", "args = [\n");
    // Valid in itself, but named like a built-in test. The exact comparison in the loop shows that
    // this clash is not reported while other files have faults.
    write_text(dir / "golden_list_empty.toml", "args = [\"list\"]\n[[expect]]\nexit_code = 0\n");
    const std::string file = (dir / "b_bad.toml").lexically_normal().string();
    const std::string expected = fmt::format(
        "error: {0}:3:8: `path` `../outside` leaves the sandbox home through `..`\n"
        "error: {0}:4:1: an expectation needs one of `exit_code`, `stdout`, `stderr`, "
        "`stdout_<check>`, `stderr_<check>` or `json`\n"
        "error: {0}:5:1: unknown key `stdout_has` in an expectation\n"
        "error: {1}:1:10: not a valid TOML file: Error while parsing array: "
        "encountered end-of-file\n",
        file, (dir / "c_bad.toml").lexically_normal().string());
    // A plain run, a listing and a JSON listing must all stop in the same way; even the JSON form
    // may print nothing on standard output.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--list"}, {"--list", "--format", "json"}}) {
        SCOPED_TRACE(args.empty() ? "run" : args.back());
        const GoldenRun run =
            run_golden_live(scratch, SELFTEST_QUORL, {{"GOLDEN_SCENARIOS", "scenarios"}}, args);
        EXPECT_EQ(run.status, 101) << described(run);
        EXPECT_EQ(run.report, "") << described(run);
        // Compared whole, so the order of the errors counts, and so does the absence of any
        // further one.
        EXPECT_EQ(run.errors, expected);
        EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});
    }
    // With the faults mended, the clash of a file's name with a built-in test's is the one left.
    fs::remove(dir / "b_bad.toml");
    fs::remove(dir / "c_bad.toml");
    const GoldenRun run =
        run_golden_live(scratch, SELFTEST_QUORL, {{"GOLDEN_SCENARIOS", "scenarios"}}, {"--list"});
    EXPECT_EQ(run.status, 101) << described(run);
    // Searched from the position onwards, leaving out the file's path before it and the line
    // number after the last colon.
    EXPECT_NE(run.errors.find(":1:1: the name `golden_list_empty` is taken: the built-in test at "
                              "tests\\golden_live.cpp:"),
              std::string::npos)
        << run.errors;
}

TEST(ScenarioFiles, ADirectoryThatIsNotThereOrEmptyIsAnErrorNamingIt) {
    const ScratchDir scratch;
    const fs::path dir = scenario_dir(scratch);
    // The first value names the directory just created, which is still empty; the second names one
    // that does not exist.
    for (const std::string& value : {std::string("scenarios"), std::string("missing")}) {
        SCOPED_TRACE(value);
        const GoldenRun run =
            run_golden_live(scratch, SELFTEST_QUORL, {{"GOLDEN_SCENARIOS", value}}, {"--list"});
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(run.report, "");
        // The message quotes the value as it was given, then the full path it stands for. The
        // reason that follows is left open, since the two cases differ.
        EXPECT_NE(run.errors.find(fmt::format("error: GOLDEN_SCENARIOS is `{}`: the scenario "
                                              "directory {} ",
                                              value, (scratch.cwd() / value).string())),
                  std::string::npos)
            << run.errors;
    }
}

constexpr std::string_view kListAllOffline = R"(args = ["list", "--all"]
cwd = "repo"

[fixtures.registry]
agents = [{ id = "dorvik", last_active = "3h ago" }]

[[expect]]
exit_code = "golden"

[[expect]]
stdout = "golden"

[[expect]]
stderr = "golden"
)";

TEST(ScenarioFiles, AMismatchIsReportedAtTheExpectationsLineWithTheDiffAndTheAcceptCommand) {
    const ScratchDir scratch;
    const fs::path dir = scenario_dir(scratch);
    write_text(dir / "offline.toml", kListAllOffline);
    write_text(dir / "offline.exitcode", "0\n");
    // The one wrong golden file: an agent last active 3h ago is listed as offline. Exit code and
    // stderr match, so the failure belongs to the stdout expectation.
    write_text(dir / "offline.stdout", "dorvik\tonline\n");
    write_text(dir / "offline.stderr", "");
    const GoldenRun run = run_golden_live(
        scratch, SELFTEST_QUORL, {{"GOLDEN_SCENARIOS", "scenarios"}, {"GOLDEN_DETAILS", "1"}},
        {"--exact", "offline"});
    EXPECT_EQ(run.status, 101) << described(run);
    const std::string file = (dir / "offline.toml").lexically_normal().string();
    EXPECT_NE(run.report.find(fmt::format(") panicked at {}:10:1:\n", file)), std::string::npos)
        << run.report;
    // The diff shows a tab as the two characters `\t`, hence the doubled backslash here.
    EXPECT_NE(run.report.find("-dorvik\\tonline\n+dorvik\\toffline\n"), std::string::npos)
        << run.report;
#ifdef _WIN32
    // The accept command has to repeat the scenario directory, or it would not find this test; how
    // a variable is set depends on the platform's shell.
    EXPECT_NE(run.report.find(" && set \"GOLDEN_SCENARIOS=scenarios\" && "), std::string::npos)
        << run.report;
#else
    EXPECT_NE(run.report.find(" GOLDEN_SCENARIOS=scenarios "), std::string::npos) << run.report;
#endif
    EXPECT_NE(run.report.find(" --exact offline\n"), std::string::npos) << run.report;
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});

    // Its sandbox home is kept when asked, as a built-in test's is.
    const GoldenRun kept = run_golden_live(
        scratch, SELFTEST_QUORL, {{"GOLDEN_SCENARIOS", "scenarios"}, {"GOLDEN_KEEP_SANDBOX", "1"}},
        {"--exact", "offline"});
    EXPECT_EQ(kept.status, 101) << described(kept);
    // The first run left this directory empty, as checked above, so the single entry is the home
    // kept by this run.
    EXPECT_EQ(entries_of(scratch.tmp()).size(), 1u);
    EXPECT_NE(kept.errors.find("note: the sandbox home "), std::string::npos) << kept.errors;
}

TEST(ScenarioFiles, UpdateModeWritesTheFirstGoldenFilesAndTheNextRunPasses) {
    const ScratchDir scratch;
    const fs::path dir = scenario_dir(scratch);
    write_text(dir / "offline.toml", kListAllOffline);
    const EnvVars update = {{"GOLDEN_SCENARIOS", "scenarios"}, {"GOLDEN_UPDATE", "1"}};
    const GoldenRun first =
        run_golden_live(scratch, SELFTEST_QUORL, update, {"--exact", "offline"});
    EXPECT_EQ(first.status, 0) << described(first);
    EXPECT_EQ(read_text(dir / "offline.exitcode"), "0\n");
    EXPECT_EQ(read_text(dir / "offline.stdout"), "dorvik\toffline\n");
    // Checked for existence because its content is not pinned here, and reading an absent file
    // would look like reading an empty one.
    EXPECT_TRUE(fs::exists(dir / "offline.stderr"));
    // One file for each of the three `golden` expectations, none of which existed before.
    EXPECT_NE(first.errors.find("golden update: 3 golden files changed"), std::string::npos)
        << first.errors;
    // Without GOLDEN_UPDATE the run compares against the files just written, so it passes only if
    // the recorded output can be reproduced.
    const GoldenRun next = run_golden_live(
        scratch, SELFTEST_QUORL, {{"GOLDEN_SCENARIOS", "scenarios"}}, {"--exact", "offline"});
    EXPECT_EQ(next.status, 0) << described(next);
}

// A tool that exits 126 or is killed is never recorded: its scenario keeps no golden file.
TEST(ScenarioFiles, UpdateModeRecordsNothingFromARunItWouldNotAccept) {
    for (const std::string mode : {"list_exit_126", "list_killed"}) {
        SCOPED_TRACE(mode);
        // Created inside the loop, so that a file recorded under one mode could not be mistaken
        // for the other's.
        const ScratchDir scratch;
        const fs::path dir = scenario_dir(scratch);
        write_text(dir / "listed.toml",
                   "args = [\"list\"]\n[[expect]]\nexit_code = \"golden\"\n[[expect]]\n"
                   "stdout = \"golden\"\n");
        const GoldenRun run = run_golden_live(
            scratch, SELFTEST_FAULTY_QUORL,
            {{"GOLDEN_SCENARIOS", "scenarios"}, {"GOLDEN_UPDATE", "1"}, {"FAULTY_MODE", mode}},
            {"--exact", "listed"});
        EXPECT_EQ(run.status, 101) << described(run);
        EXPECT_FALSE(fs::exists(dir / "listed.exitcode"));
        EXPECT_FALSE(fs::exists(dir / "listed.stdout"));
    }
}

}  // namespace
}  // namespace golden
