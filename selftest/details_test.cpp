// The failure workflow against real runs: details after the unchanged failure report, the update
// mode and its refusals, another golden directory, and a kept sandbox home whose re-run line
// reproduces the failure by hand.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "golden_run.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// Exit statuses of golden_live as the tests compare them with run.status. That status is an
// optional, so a run ended by a signal equals neither value.
constexpr int passed = 0;
// A run with a failing test ends with this status, and so does a run that a wrong setting stops at
// the start. A test that must tell the two apart therefore looks at the report or the errors as
// well.
constexpr int failed = 101;

// Puts status, report and errors into one text for the assertion messages. The status is read only
// when there is one; without it the text says "none (signal)".
std::string describe(const GoldenRun& run) {
    return fmt::format("golden_live status {}\n--- stdout ---\n{}--- stderr ---\n{}",
                       run.status ? std::to_string(*run.status) : "none (signal)", run.report,
                       run.errors);
}

// The details block of the one failing test of a run.
std::string details_of(const GoldenRun& run) {
    // The heading is matched by its start alone, since it can go on with how the tool ended, as in
    // "=== details: the tool was killed by signal 11 (SIGSEGV) ===".
    const std::size_t start = run.report.find("\n=== details");
    // The four spaces are part of the match: they pick the "failures:" heading that is directly
    // followed by an indented line, not one followed by an empty line. The block is cut before the
    // two line breaks matched here, so a line break that ends its own last line stays in it.
    const std::size_t end = run.report.find("\n\nfailures:\n    ");
    // Without both marks in this order there is no block to cut out, and end - start - 1 would
    // wrap around. With start 10 and end 50 the result is the 39 characters from 11 to 49.
    if (start == std::string::npos || end == std::string::npos || end < start) {
        return "<no details>";
    }
    // From the heading's own line on, so that what the heading says can be checked too.
    return run.report.substr(start + 1, end - start - 1);
}

// Binary mode keeps line endings as they are on disk, so comparisons are byte for byte. A file
// that cannot be opened reads as an empty string, the same as an empty file.
std::string read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every file of a golden directory and its bytes.
std::map<std::string, std::string> golden_files(const fs::path& dir) {
    // Keyed by name, so comparing two of these maps finds a file that was added, removed or
    // changed, whatever order the directory was listed in.
    std::map<std::string, std::string> files;
    for (const std::string& name : entries_of(dir)) {
        files[name] = read_bytes(dir / name);
    }
    return files;
}

// A copy of the project's golden files in the scratch directory, for a run to change.
fs::path copy_golden_files(const ScratchDir& scratch) {
    // Directly under the scratch working directory, so that a run can be given the relative
    // setting GOLDEN_DIR=golden as well as the full path.
    const fs::path dir = scratch.cwd() / "golden";
    fs::copy(platform::path_from_utf8(SELFTEST_GOLDEN_DIR), dir, fs::copy_options::recursive);
    return dir;
}

// Runs a single golden test against the faulty tool. The variables come by value because the mode
// is appended to them here; the caller's list stays as it was.
GoldenRun run_faulty(const ScratchDir& scratch, std::string_view mode, EnvVars env,
                     std::string_view test) {
    env.emplace_back("FAULTY_MODE", std::string(mode));
    // --exact keeps out other tests whose names contain this one, so the report has one failure at
    // most, which is what details_of expects.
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
    // The left list is "extra line\n" byte by byte: 101 is e, 120 is x, and the closing 10 is the
    // line break. The right list is empty because the golden file is. The check stops inside the
    // note, whose further wording belongs to another test.
    EXPECT_TRUE(
        message->starts_with("assertion `left == right` failed\n"
                             "  left: [101, 120, 116, 114, 97, 32, 108, 105, 110, 101, 10]"
                             "\n right: []\nnote: run with `GOLDEN_BACKTRACE=1`"))
        << *message;
    const std::string details = details_of(run);
    // The golden file as golden_live names it (on Windows with the separators it joined it with).
    const std::size_t golden_at = details.find("golden file: ");
    ASSERT_NE(golden_at, std::string::npos) << details;
    // 13 is the length of "golden file: ". With the label at 40 and the line break at 90, the path
    // is the 90 - 40 - 13 = 37 characters from 53 on. The assertion above has to come first, as
    // the sum means nothing when the label is missing.
    const std::string golden =
        details.substr(golden_at + 13, details.find('\n', golden_at) - golden_at - 13);
    // Compares the files themselves and not the spelling of their paths, so other separators or an
    // unnormalised path do not fail the test.
    EXPECT_TRUE(fs::equivalent(platform::path_from_utf8(golden),
                               platform::path_from_utf8(SELFTEST_GOLDEN_DIR) / "list_empty.stdout"))
        << golden;
    EXPECT_NE(details.find(fmt::format(
                  "golden file: {0}\ndiff from the golden file (-) to the tool's standard output "
                  "(+):\n--- {0}\n+++ the tool's standard output\n@@ -0,0 +1,1 @@\n+extra line\n"
                  "to accept the tool's output as the golden file: ",
                  golden)),
              std::string::npos)
        << details;
#ifdef _WIN32
    // cmd.exe has no "NAME=value command" form, so the variable needs a set of its own. The quotes
    // keep the space before && out of the value.
    EXPECT_NE(details.find(" && set \"GOLDEN_UPDATE=1\" && "), std::string::npos) << details;
#else
    EXPECT_NE(details.find(" GOLDEN_UPDATE=1 "), std::string::npos) << details;
#endif
    // The accept line closes the block and names this one test with --exact, so that running it
    // cannot rewrite the golden files of other tests.
    EXPECT_TRUE(details.ends_with(" --exact golden_list_empty\n")) << details;
    // Nobody asked for the sandbox to be kept, so even a failed test must leave the temporary
    // directory empty.
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});
}

// Under GOLDEN_DIR the details compare with that directory's file, and their accept line, run as
// it stands, rewrites that file and leaves the project's golden files alone.
TEST(Details, UnderAnotherGoldenDirectoryTheAcceptLineRewritesThatDirectory) {
    const ScratchDir scratch;
    const fs::path dir = copy_golden_files(scratch);
    const std::map<std::string, std::string> original = golden_files(dir);
    // Taken before the first run, so that the comparison at the end covers both the failing run
    // and the accept line.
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
    // GOLDEN_DIR was given as a relative name, so what counts is which file the details mean, not
    // how they write it.
    EXPECT_TRUE(fs::equivalent(golden, dir / "list_empty.stdout")) << golden;

    constexpr std::string_view accept = "to accept the tool's output as the golden file: ";
    const std::size_t accept_at = details.find(accept);
    ASSERT_NE(accept_at, std::string::npos) << details;
    // The command starts right after the label and goes on to the line break. If there were none,
    // the length would exceed what is left and substr would stop at the end of the text.
    const std::size_t line_start = accept_at + accept.size();
    const std::string line =
        details.substr(line_start, details.find('\n', line_start) - line_start);
    // Checked before the line runs: without the variable it would rewrite the project's files.
    ASSERT_NE(line.find("GOLDEN_DIR=golden"), std::string::npos) << line;
#ifndef _WIN32
    // Runs the printed line through a shell unchanged, as a user would paste it. What the line
    // itself does not have to carry is set below.
    platform::ProcessLaunch shell;
    shell.program = "/bin/sh";
    shell.args = {"-c", line};
    // The faulty tool needs its mode again to print the same extra line. The settings are emptied
    // so that values inherited from the caller do not alter the output compared below; with CI
    // set, the update would be refused.
    shell.env_overrides = {{"FAULTY_MODE", "list_extra_line"},
                           {"FAULTY_REAL_QUORL", SELFTEST_QUORL},
                           {"GOLDEN_DETAILS", ""},
                           {"GOLDEN_KEEP_SANDBOX", ""},
                           {"CI", ""}};
    // Points the temporary directory of this hand-started run at the scratch one too, so the last
    // check of the test also sees what the accept line leaves behind.
    const EnvVars temp = temp_dir_env(scratch.tmp());
    shell.env_overrides.insert(shell.env_overrides.end(), temp.begin(), temp.end());
    const platform::ProcessResult accepted = platform::run_and_capture(shell);
    EXPECT_EQ(accepted.exit_code, passed) << accepted.out.view() << accepted.err.view();
    // The whole of standard error is compared, so a second file written, or a count that does not
    // match, fails here even before the files are looked at.
    EXPECT_EQ(accepted.err.view(),
              fmt::format("golden update: wrote {}\ngolden update: 1 golden file changed\n",
                          (dir / "list_empty.stdout").string()));
    // Starts from the copy as it was and changes one entry, so the comparison also proves that the
    // other files kept their bytes.
    std::map<std::string, std::string> expected = original;
    expected["list_empty.stdout"] = "extra line\n";
    EXPECT_EQ(golden_files(dir), expected);
#endif
    // Outside the conditional block: on Windows the accept line is not run, yet the failing run
    // itself must not have touched the project's files either.
    EXPECT_EQ(golden_files(SELFTEST_GOLDEN_DIR), project);
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});
}

// Each row breaks the tool in one way and looks for one piece of the details: how the tool ended,
// the output line nearest to the wanted text, or the JSON value that differs.
TEST(Details, EndingsAndJsonValuesAreNamed) {
    struct Row {
        std::string_view mode;
        std::string_view test;
        // A part of the details, not the whole. Texts that stop after "found: " or "command: "
        // leave the rest of that line unchecked.
        std::string_view wanted;
    };
    // Several rows repeat a mode and test to look for another piece: list_segfault runs once for
    // its heading and once for its "ended:" line. The rows about signals are compiled only where
    // tools end by them.
    const std::vector<Row> rows = {
#ifndef _WIN32
        {"list_segfault", "golden_list_empty",
         "=== details: the tool was killed by signal 11 (SIGSEGV) ===\ncommand: "},
        {"list_segfault", "golden_list_empty", "ended: killed by signal 11 (SIGSEGV)\n"},
        {"fork_killed", "fork_no_context_exits_1",
         "=== details: the tool was killed by signal 15 (SIGTERM) ===\n"},
#endif
        {"list_exit_3", "golden_list_empty", "=== details ===\ncommand: "},
        {"list_hint_lower_case", "golden_list_empty",
         "stderr should contain: No online live agents. Pass --all to include offline.\n"
         "stderr, its line 1 the most like it (>):\n"
         "> | no online live agents. pass --all to include offline.\n"},
        {"download_exists_capitalised", "golden_psyche_download_exists",
         "stdout should contain: test context\nstdout, its line 1 the most like it (>):\n"
         "> | Test context\n"},
        {"pick_second_wrong", "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
         "failing value: options[1].label\n  expected: \"zovidozi\"\n     found: "},
        {"zero_kind_number", "pick_spec_zero_agents_emits_prompt_new",
         "failing value: kind\n  expected: \"prompt-new\"\n     found: "},
        {"list_exit_126", "golden_list_empty",
         "GOLDEN_UPDATE=1 does not record this run: the tool did not end with an exit code of its "
         "own (killed, or 126 or 127)\n"},
        {"pick_second_wrong", "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
         "     found: \"ririzidu\"\ndocument:\n  | {\n  |   \"kind\": \"pick\",\n"},
        {"all_live_body_addendum_null", "pick_spec_all_online_agents_emits_all_live",
         "failing value: body_addendum\n"},
        {"zero_kind_number", "pick_spec_zero_agents_emits_prompt_new", "failing value: kind\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        // A fresh scratch directory for each row, so that nothing one run leaves can reach the
        // next.
        const ScratchDir scratch;
        const GoldenRun run = run_faulty(scratch, row.mode, {{"GOLDEN_DETAILS", "1"}}, row.test);
        // EXPECT and not ASSERT: an assertion would leave the function and the rows after this one
        // would not run.
        EXPECT_EQ(run.status, failed) << describe(run);
        // When the block is missing, details_of gives its placeholder, the search fails, and the
        // message shows the complete run instead of the placeholder.
        EXPECT_NE(details_of(run).find(row.wanted), std::string::npos) << describe(run);
    }
}

// Without the details, the one note says where they are; with them it does not repeat it.
TEST(Details, TheNoteNamesTheDetailsWhileTheyAreOff) {
    const ScratchDir scratch;
    const GoldenRun run = run_faulty(scratch, "list_extra_line", {}, "golden_list_empty");
    ASSERT_EQ(run.status, failed) << describe(run);
    // The text runs through the empty line after the note, so a details block following directly
    // would not match.
    EXPECT_NE(run.report.find(
                  "\n right: []\nnote: run with `GOLDEN_BACKTRACE=1` environment variable to "
                  "display a backtrace, or with `GOLDEN_DETAILS=1` to show the command, its output "
                  "streams and the golden file's diff\n\n"),
              std::string::npos)
        << describe(run);
    EXPECT_EQ(details_of(run), "<no details>") << describe(run);
    // Keeping the sandbox turns the details on by itself, without GOLDEN_DETAILS. The note then
    // ends at "display a backtrace", as there is nothing left to point to.
    const GoldenRun kept =
        run_faulty(scratch, "list_extra_line", {{"GOLDEN_KEEP_SANDBOX", "1"}}, "golden_list_empty");
    EXPECT_NE(kept.report.find("display a backtrace\n\n=== details ===\ncommand: "),
              std::string::npos)
        << describe(kept);
    EXPECT_NE(kept.report.find("\n+extra line\n"), std::string::npos) << describe(kept);
    EXPECT_NE(kept.report.find("sandbox home kept: "), std::string::npos) << describe(kept);
    // The run leaves a kept home in place on purpose, so the test that asked for it clears it
    // away.
    for (const std::string& home : entries_of(scratch.tmp())) {
        fs::remove_all(scratch.tmp() / home);
    }
}

// A flood of 64 MiB: the report stays below the bound and says what it left out, and a kept home
// holds both streams whole.
TEST(Details, AFloodIsCutInTheReportAndKeptWholeInAKeptHome) {
    const ScratchDir scratch;
    const fs::path document = scratch.cwd() / "report.xml";
    const GoldenRun run = run_faulty(scratch, "list_64_mib",
                                     {{"XML_OUTPUT_FILE", document.string()}}, "golden_list_empty");
    // Shows the errors alone: describe would put the whole report into the message, which is very
    // long if the bound checked next is broken.
    ASSERT_EQ(run.status, failed) << run.errors;
    // The bound is 1 MiB, 1,048,576 bytes. Uncut, the 67,108,864 bytes of output would each take
    // about five characters, as in "120, ", and fill some 320 MiB.
    EXPECT_LT(run.report.size(), std::size_t{1} << 20);
    // Three searches pin the shape of the cut: the list begins with the first bytes, says in the
    // middle how much is missing, and still ends with the last bytes and the closing bracket.
    EXPECT_NE(run.report.find("\n  left: [120, 120, "), std::string::npos);
    EXPECT_NE(run.report.find(" bytes not shown \u2026, 120, 120"), std::string::npos);
    EXPECT_NE(run.report.find(", 120]\n right: []\nnote: "), std::string::npos);
    // The XML document carries the failure message as well, so it is held to the same bound and
    // the same cut.
    EXPECT_LT(fs::file_size(document), std::uintmax_t{1} << 20);
    EXPECT_NE(read_bytes(document).find(" bytes not shown \u2026, 120, 120"), std::string::npos);
    // Calls run_golden_live directly because run_faulty has a fixed argument list. The mode is
    // therefore passed by hand, and the JSON format comes with GOLDEN_UNSTABLE=1 and -Z
    // unstable-options.
    const GoldenRun json = run_golden_live(
        scratch, SELFTEST_FAULTY_QUORL, {{"FAULTY_MODE", "list_64_mib"}, {"GOLDEN_UNSTABLE", "1"}},
        {"--exact", "golden_list_empty", "-Z", "unstable-options", "--format", "json"});
    ASSERT_EQ(json.status, failed) << json.errors;
    EXPECT_LT(json.report.size(), std::size_t{1} << 20);
    // The ellipsis is searched for as the character itself, so the JSON must not write it as an
    // escape sequence.
    EXPECT_NE(json.report.find(" bytes not shown \u2026, 120, 120"), std::string::npos);

    const GoldenRun kept =
        run_faulty(scratch, "list_64_mib", {{"GOLDEN_KEEP_SANDBOX", "1"}}, "golden_list_empty");
    ASSERT_EQ(kept.status, failed) << kept.errors;
    EXPECT_LT(kept.report.size(), std::size_t{1} << 20);
    // The two runs before used the same scratch directory without keeping anything, so one entry
    // here is the home of this last run. The size is asserted because homes[0] is read next.
    const std::vector<std::string> homes = entries_of(scratch.tmp());
    ASSERT_EQ(homes.size(), 1U);
    const fs::path home = scratch.tmp() / homes[0];
    EXPECT_NE(kept.report.find(fmt::format("the tool's streams, whole: {} {}\n",
                                           (home / "golden_live.stdout").string(),
                                           (home / "golden_live.stderr").string())),
              std::string::npos)
        << kept.report.substr(kept.report.find("=== details"));
    // 64 << 20 is 67,108,864 bytes: the cut applies to the report, not to the stream on disk.
    EXPECT_EQ(fs::file_size(home / "golden_live.stdout"), std::uintmax_t{64} << 20);
    EXPECT_EQ(read_bytes(home / "golden_live.stderr"),
              "No online live agents. Pass --all to include offline.\n");
    fs::remove_all(home);
}

// The tool's path is a directory, which exists but cannot be started. That is a failure to launch,
// not a tool that ended badly.
TEST(Details, AToolThatCannotStartIsNamedWithItsPath) {
    const ScratchDir scratch;
    const std::string dir = platform::path_to_utf8(scratch.cwd());
    const GoldenRun run =
        run_golden_live(scratch, dir, {{"GOLDEN_DETAILS", "1"}}, {"--exact", "golden_unknown_cmd"});
    EXPECT_EQ(run.status, failed) << describe(run);
    // The wanted text stops at "(os error" because the number and wording after it come from the
    // system and differ between platforms.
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
    // Read before the update and compared after it: a file that is rewritten must keep its
    // permissions.
    const fs::perms perms = fs::status(stdout_file).permissions();

    const GoldenRun update =
        run_faulty(scratch, "list_extra_line", {{"GOLDEN_UPDATE", "1"}, {"GOLDEN_DIR", "golden"}},
                   "golden_list_empty");
    // A difference that was accepted counts as a pass; the same mode without GOLDEN_UPDATE fails,
    // as the Details tests show.
    EXPECT_EQ(update.status, passed) << describe(update);
    EXPECT_EQ(update.errors, fmt::format("golden update: wrote {}\ngolden update: 1 golden file "
                                         "changed\n",
                                         platform::path_to_utf8(stdout_file)))
        << describe(update);
    std::map<std::string, std::string> expected = original;
    expected["list_empty.stdout"] = "extra line\n";
    EXPECT_EQ(golden_files(dir), expected);
    EXPECT_EQ(fs::status(stdout_file).permissions(), perms);

    // The same faulty tool with no update mode: it passes because the extra line is now in the
    // golden file. GOLDEN_DIR is the full path this time, so both ways of writing it are covered.
    const GoldenRun again =
        run_faulty(scratch, "list_extra_line", {{"GOLDEN_DIR", platform::path_to_utf8(dir)}},
                   "golden_list_empty");
    EXPECT_EQ(again.status, passed) << describe(again);

    // The bundled tool records the original bytes again; unchanged files are not written.
    const GoldenRun restore = run_golden_live(
        scratch, SELFTEST_QUORL,
        {{"GOLDEN_UPDATE", "1"}, {"GOLDEN_DIR", platform::path_to_utf8(dir)}}, {"golden_"});
    // This run has the real tool and the filter "golden_" without --exact, so more than the one
    // changed test can take part, and still a single file may be reported as written.
    EXPECT_EQ(restore.status, passed) << describe(restore);
    EXPECT_EQ(golden_files(dir), original);
    EXPECT_EQ(restore.errors, fmt::format("golden update: wrote {}\ngolden update: 1 golden file "
                                          "changed\n",
                                          platform::path_to_utf8(stdout_file)))
        << describe(restore);
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});
}

// In the first row the update mode itself is refused; in the others it is accepted, but the tool
// is killed, exits with 126 or cannot start, so there is no output fit to record.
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
        // A copy, since the rows are constant and the settings shared by the rows are added to it.
        EnvVars env = row.env;
        env.emplace_back("GOLDEN_UPDATE", "1");
        env.emplace_back("GOLDEN_DIR", platform::path_to_utf8(dir));
        env.emplace_back("FAULTY_MODE", std::string(row.mode));
        // With an empty mode the golden directory itself is passed as the tool, which cannot be
        // started; FAULTY_MODE is then empty and has no tool to read it.
        const std::string tool =
            row.mode.empty() ? platform::path_to_utf8(dir) : SELFTEST_FAULTY_QUORL;
        const GoldenRun run = run_golden_live(scratch, tool, env, {"golden_list_empty"});
        // An update that could not record must not look like success, so the status is that of a
        // failure even though no file changed.
        EXPECT_EQ(run.status, failed) << describe(run);
        EXPECT_NE(run.errors.find(row.wanted), std::string::npos) << describe(run);
        EXPECT_EQ(golden_files(dir), original);
        EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});
    }
}

// A wrong setting is the user's mistake, not a crash: one "error: " line and nothing else.
TEST(Settings, InvalidValuesStopTheRunAtStartWithOneErrorLine) {
    // Empty is not treated alike everywhere: the messages allow it for GOLDEN_UPDATE, while
    // GOLDEN_TOOL_TIMEOUT has a row of its own in which empty is wrong.
    const std::vector<std::pair<EnvVars, std::string>> rows = {
        {{{"GOLDEN_UPDATE", "yes"}},
         "error: GOLDEN_UPDATE is `yes`, should be `1`, `pending` or empty.\n"},
        {{{"GOLDEN_UPDATE", "1"}, {"CI", "true"}},
         "error: GOLDEN_UPDATE=1 is refused because CI is set (`true`): golden files are "
         "accepted on a developer's machine and committed, never rewritten by a CI run.\n"},
        {{{"GOLDEN_DETAILS", "2"}}, "error: GOLDEN_DETAILS is `2`, should be `1`, `0` or empty.\n"},
        {{{"GOLDEN_KEEP_SANDBOX", "on"}},
         "error: GOLDEN_KEEP_SANDBOX is `on`, should be `1`, `0` or empty.\n"},
        {{{"GOLDEN_DIR", "/nonexistent"}},
         "error: GOLDEN_DIR is `/nonexistent`, should be a directory of golden files: "},
        {{{"GOLDEN_TOOL_TIMEOUT", "0"}},
         "error: GOLDEN_TOOL_TIMEOUT is `0`, should be a number of at least 1.\n"},
        {{{"GOLDEN_TOOL_TIMEOUT", ""}},
         "error: GOLDEN_TOOL_TIMEOUT is ``, should be a number of at least 1.\n"},
        {{{"GOLDEN_FAIL_IF_NO_TESTS", "yes"}},
         "error: GOLDEN_FAIL_IF_NO_TESTS is `yes`, should be 0 or 1.\n"},
    };
    for (const auto& [env, wanted] : rows) {
        SCOPED_TRACE(wanted);
        const ScratchDir scratch;
        const GoldenRun run = run_golden_live(scratch, SELFTEST_QUORL, env, {});
        EXPECT_EQ(run.status, failed) << describe(run);
        // Compared as a beginning because the GOLDEN_DIR row leaves out the reason that follows
        // its colon. The count of line breaks below then rules out a second line.
        EXPECT_TRUE(run.errors.starts_with(wanted)) << describe(run);
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << describe(run);
        // Failing tests give the same status, so the empty report is what shows that the run
        // stopped before it started any.
        EXPECT_EQ(run.report, "") << describe(run);
    }
}

#ifndef _WIN32
// A copy of the build's golden_live elsewhere reads as an installation; without QUORL_BINARY and
// without a quorl beside it, the run says where it looked before its tests fail.
TEST(MissingTool, ACopiedBuildNamesThePlacesItLookedIn) {
    const ScratchDir scratch;
    const fs::path copy = scratch.cwd() / "golden_live";
    fs::copy_file(platform::path_from_utf8(SELFTEST_GOLDEN_LIVE), copy);
    // Started through a shell so that QUORL_BINARY can be removed from the environment before the
    // copy runs. exec puts the copy in the shell's place, which makes its status the run's status,
    // and the quotes keep a path with spaces in one piece.
    const GoldenRun run =
        run_in_scratch("/bin/sh", scratch, SELFTEST_QUORL, {{"COPY", platform::path_to_utf8(copy)}},
                       {"-c", "unset QUORL_BINARY; exec \"$COPY\" --exact golden_list_empty"});
    EXPECT_EQ(run.status, failed) << describe(run);
    // Resolves the ".." in the text alone, as the file does not exist:
    // /tmp/s/cwd/../lib/golden-live/quorl becomes /tmp/s/lib/golden-live/quorl, the form the
    // warning must print.
    const fs::path beside = (scratch.cwd() / "../lib/golden-live/quorl").lexically_normal();
    EXPECT_EQ(run.errors, fmt::format("warning: QUORL_BINARY is not set and there is no quorl at "
                                      "{0}; looked in: {1} (the tool of golden_live's build), {0} "
                                      "(installed beside golden_live, used when it runs outside "
                                      "its build, missing)\n",
                                      platform::path_to_utf8(beside), SELFTEST_QUORL))
        << describe(run);
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{});
}

// The kept home holds what the tool left, and its re-run line gives the same output by hand.
TEST(KeepSandbox, AFailedTestKeepsItsHomeAndItsReRunLineReproducesTheFailure) {
    const ScratchDir scratch;
    // Two tests run and one of them fails, so the single home left below shows that keeping
    // depends on the failure and not on the setting alone.
    const GoldenRun run =
        run_golden_live(scratch, SELFTEST_FAULTY_QUORL,
                        {{"GOLDEN_KEEP_SANDBOX", "1"}, {"FAULTY_MODE", "list_extra_line"}},
                        {"--test-threads", "1", "golden_list_empty", "golden_list_psyches_empty"});
    EXPECT_EQ(run.status, failed) << describe(run);
    const std::vector<std::string> left = entries_of(scratch.tmp());
    ASSERT_EQ(left.size(), 1U) << "only the failed test's home is kept";
    const std::string home = platform::path_to_utf8(scratch.tmp() / left[0]);
    // Compared whole: one note for one kept home, and no other line in standard error.
    EXPECT_EQ(run.errors,
              fmt::format("note: the sandbox home {} of a failed test is kept\n", home));
    const std::string details = details_of(run);
    EXPECT_NE(details.find(fmt::format("\nsandbox home kept: {}\nre-run by hand: ", home)),
              std::string::npos)
        << details;
    // 16 is the length of "re-run by hand: ", so the command starts right behind the label and
    // ends at the line break.
    const std::size_t line_start = details.find("re-run by hand: ") + 16;
    const std::string line =
        details.substr(line_start, details.find('\n', line_start) - line_start);

    platform::ProcessLaunch shell;
    shell.program = "/bin/sh";
    shell.args = {"-c", line};
    // The variables of the faulty tool are supplied here, so that it shows the same fault again
    // when started from the shell.
    shell.env_overrides = {{"FAULTY_MODE", "list_extra_line"},
                           {"FAULTY_REAL_QUORL", SELFTEST_QUORL}};
    const platform::ProcessResult by_hand = platform::run_and_capture(shell);
    // The line starts the tool and not the test, so success is right here: the failure lay in the
    // extra line of output, not in how the tool ended.
    EXPECT_EQ(by_hand.exit_code, 0);
    EXPECT_EQ(by_hand.out.view(), "extra line\n");
    EXPECT_EQ(by_hand.err.view(), "No online live agents. Pass --all to include offline.\n");
    // Removed last, after the re-run line printed for this home has been tried.
    fs::remove_all(scratch.tmp() / left[0]);
}
#endif

}  // namespace
}  // namespace golden
