// golden_live: end-to-end tests of the quorl `live` family, run as a child process in a
// throw-away home, judged by exit code, output streams, golden files and the pick-spec document.
// Every statement that can fail one of them is written here: each report of the fourteen names
// `tests\golden_live.cpp`, and a failure raised in another file is reported at that file. The
// tests of scenario files are run here too; their failures name the scenario file's own lines.
#include "golden_live.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "decimal_i32.hpp"
#include "failure_explanation.hpp"
#include "fixture_texts.hpp"
#include "golden_settings.hpp"
#include "golden_update.hpp"
#include "host_settings.hpp"
#include "json_parse.hpp"
#include "json_view.hpp"
#include "locations.hpp"
#include "platform/path_text.hpp"
#include "platform/thread.hpp"
#include "runner/declare.hpp"
#include "runner/failure_details.hpp"
#include "runner/text.hpp"
#include "scenario/fixture_time.hpp"
#include "scenario/json_path.hpp"
#include "scenario/scenario_tests.hpp"
#include "unicode_trim.hpp"
#include "whole_file.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Fixture directories are made inside a directory of the home, never the home itself: a home
// that an early end has removed is not made again.
using Where = runner::SourceLocation;

// The location is a default argument, so a failure is reported at the line that asked for the
// directory rather than in here. Scenario code passes its own location, which points into the
// scenario file. Pass `base` and `relative` apart, because only the part below `base` may be
// created.
void create_dirs_required(const fs::path& base, const fs::path& relative,
                          Where where = Where::current()) {
    if (const std::error_code error = create_directories_inside(base, relative)) {
        runner::fail_required_step(runner::describe_system_error(error), where);
    }
}

// Works like create_dirs_required, with the same defaulted location. Callers create the parent
// directory first, so keep the two calls in that order when adding a fixture.
void write_file_required(const fs::path& path, std::string_view bytes,
                         Where where = Where::current()) {
    if (const std::error_code error = write_file(path, bytes)) {
        runner::fail_required_step(runner::describe_system_error(error), where);
    }
}

// An empty `part` is found in every text. Callers with an optional second text must therefore test
// it for emptiness themselves, as run_golden_command does with a hint's alternative.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The result refers to JSON held elsewhere, so the document has to be a named object that outlives
// every use of the returned array. Once this returns, the value is known to be an array, but its
// length is still unchecked.
const ordered_json& options_array(const ordered_json& document) {
    const ordered_json& options = lookup(document, "options");
    if (!options.is_array()) {
        runner::fail("options array");
    }
    return options;
}

// Anything but a string ends the test with the runner's report for an absent value, so callers can
// compare the returned text without a further type check.
std::string description_text(const ordered_json& entry) {
    const ordered_json& description = lookup(entry, "description");
    if (!description.is_string()) {
        runner::fail_absent_value();
    }
    return description.get<std::string>();
}

// A golden file that update mode could not write ends the test as a required step.
void update_required(std::error_code error, Where where = Where::current()) {
    if (error) {
        runner::fail_required_step(runner::describe_system_error(error), where);
    }
}

// A pending file that pending mode could not write ends the test as a required step.
void pending_required(const std::optional<std::string>& why, Where where = Where::current()) {
    if (why) {
        runner::fail_required_step(*why, where);
    }
}

// The steps depend on their order. Update mode writes the file before golden_exitcode reads it, so
// the comparison sees the new content, and the pending file is handled before the read, so a
// golden file that cannot be read does not prevent it. The details exist before the assertion so
// that its failure can carry them. A failed assertion throws, so the pending file is removed just
// when the codes agree.
void expect_golden_exit_code(const ToolRun& run, std::string_view name) {
    const fs::path path = golden_dir() / fmt::format("{}.exitcode", name);
    update_required(update_golden_exitcode(path, run));
    pending_required(pending_golden_exitcode(path, run, fmt::format("golden_{}", name)));
    const auto details = explain_golden_file(path, {}, run, false, name);
    runner::assert_eq_msg(run.exit_code(), golden_exitcode(name),
                          fmt::format("exit code mismatch for {}", name));
    remove_stale_pending_file(path);
}

// Unlike the exit code, the golden text is read before the pending step, so a golden file that
// cannot be read ends the test there and no pending file is handled; the `left_missing` choice
// goes with that. The comparison is of raw bytes, so line endings and trailing newlines count.
void expect_golden_stdout(const ToolRun& run, std::string_view name) {
    const fs::path path = golden_dir() / fmt::format("{}.stdout", name);
    update_required(update_golden_stdout(path, run));
    const std::string golden = golden_stdout(name);
    pending_required(pending_golden_stream(path, run, run.out.view(), MissingGolden::left_missing,
                                           fmt::format("golden_{}", name)));
    const auto details = explain_golden_file(path, golden, run, true, name);
    runner::assert_eq(run.stdout_bytes(), runner::ByteView{golden});
    remove_stale_pending_file(path);
}

// Runs `live` plus `args` for the sandbox `home`, from `working_dir` when one is given.
ToolRun run_live(const fs::path& home, const std::optional<fs::path>& working_dir,
                 std::initializer_list<std::string_view> args, std::string_view context) {
    ToolCommand command = tool_command(home);
    if (working_dir) {
        // Without a working directory the command keeps whatever tool_command set up. The tests
        // that depend on a registry under `repo/.claude` pass the repository here.
        command.current_dir(*working_dir);
    }
    for (const std::string_view arg : args) {
        command.arg(std::string(arg));
    }
    return run_tool(command, context);
}

// The repository directory, empty, inside the sandbox home.
fs::path create_empty_repo(const SandboxHome& home) {
    const fs::path repo = home.path() / "repo";
    create_dirs_required(home.path(), "repo");
    return repo;
}

// The sandbox home, with the host settings in it when `host_settings` asks for them.
SandboxHome make_sandbox_home(bool host_settings, Where where) {
    SandboxHome home;
    try {
        // The try block covers the creation of the temporary directory alone, which is why `home`
        // is declared outside it and assigned here. The settings steps below report their own
        // failures through the required-step helpers.
        home = SandboxHome(platform::TempDir::create(".tmp", "sandbox home"));
    } catch (const std::system_error& error) {
        runner::fail_required_step(runner::describe_system_error(error.code()), where);
    }
    // The settings text is built from the path of the tool under test. The `.claude` directory has
    // to exist before the file is written into it.
    if (host_settings) {
        create_dirs_required(home.path(), ".claude", where);
        write_file_required(home.path() / ".claude" / "settings.json",
                            host_settings_text(tool_path()), where);
    }
    return home;
}

// Declared ahead because run_tool, just below, calls run_tool_at before its definition. These
// variants take the location to report, so the fixed tests and the scenario tests can share one
// implementation.
ToolRun run_tool_at(const ToolCommand& command, std::string_view context, Where where);
std::string read_golden_bytes(const fs::path& path, Where where);
std::int32_t read_exitcode_at(const fs::path& path, Where where);

}  // namespace

// The location is taken in this body and not as a default argument, so a sandbox that cannot be
// made is reported at this function and not at the test that called it. The host settings are
// written for every caller of this function; scenarios choose for themselves through
// make_sandbox_home.
SandboxHome setup_sandbox_home() {
    return make_sandbox_home(true, Where::current());
}

// Takes its location in the body, as setup_sandbox_home does: a tool that cannot be started or
// runs too long is reported here, and `context` is what tells the tests apart in the message.
ToolRun run_tool(const ToolCommand& command, std::string_view context) {
    return run_tool_at(command, context, Where::current());
}

namespace {

// Turns a launch into a ToolRun or ends the test. A nonzero exit code or a signal is not a failure
// at this level; it is stored for the caller to judge. A start error, a timeout and output held
// open after exit do end the test, because the captured run could not be judged fairly.
// runner::fail throws, so the catch block needs no return value.
ToolRun run_tool_at(const ToolCommand& command, std::string_view context, Where where) {
    try {
        platform::ProcessResult result = platform::run_and_capture(command.launch());
        // The captured streams are moved into the run, so `result.out` and `result.err` must not
        // be read after this. The flags checked below are separate members and remain usable.
        ToolRun run{result.exit_code, std::move(result.out), std::move(result.err), result.signal,
                    command.launch()};
        // Made before the two checks below so that their failures can carry the run's details. The
        // scope ends when this function returns, which is why callers make another one for their
        // own assertions.
        const auto details = explain_run_failures(run);
        // The dereference relies on a run being marked as timed out only when the launch had a
        // time limit. The limit is cut to whole seconds for the message, so 1500 ms would be shown
        // as 1 s.
        if (result.timed_out) {
            runner::fail(fmt::format("{}: the tool ran longer than {} ({} s) and was ended with "
                                     "everything it started",
                                     context, kToolTimeoutVariable,
                                     std::chrono::duration_cast<std::chrono::seconds>(
                                         *command.launch().time_limit)
                                         .count()),
                         where);
        }
        if (result.output_left_open) {
            runner::fail(
                fmt::format(
                    "{}: the tool's output stayed open {} ms after the tool exited: a process it "
                    "started outside its process group still holds it",
                    context, command.launch().output_grace.count()),
                where);
        }
        return run;
    } catch (const std::system_error& error) {
        // A cancelled run is noted first and then still fails this test through the common path
        // below, so a cancelled test cannot pass.
        if (error.code() == std::errc::operation_canceled) {
            note_tool_runs_cancelled();
        }
        const auto details = explain_start_failure_details(command.launch(), error.code());
        runner::fail(fmt::format("{}: {}", context,
                                 start_error_rendering(command.launch().program, error.code())),
                     where);
    }
}

// Returns the file's bytes with no decoding, trimming or newline change, which keeps the later
// comparison exact. read_file yields either an error code or the content, so the error alternative
// must be ruled out before the string is taken.
std::string read_golden_bytes(const fs::path& path, Where where) {
    auto content = read_file(path);
    if (const auto* error = std::get_if<std::error_code>(&content)) {
        runner::fail(fmt::format("Failed to read {}: {}", path.string(), error->message()), where);
    }
    std::string bytes = std::move(std::get<std::string>(content));
    return bytes;
}

// Reads a golden exit code in stages: bytes, UTF-8 check, trim, then integer parse. The encoding
// is checked before trim_unicode sees the text. Trimming lets the file end in a newline, so "2\n"
// becomes "2" and yields 2. A parse error ends the test as a required step, whereas a read or
// encoding error uses the "Failed to read" message with the path.
std::int32_t read_exitcode_at(const fs::path& path, Where where) {
    auto content = read_file(path);
    if (const auto* error = std::get_if<std::error_code>(&content)) {
        runner::fail(fmt::format("Failed to read {}: {}", path.string(), error->message()), where);
    }
    const std::string& text = std::get<std::string>(content);
    if (!runner::is_valid_utf8(text)) {
        runner::fail(
            fmt::format("Failed to read {}: file did not contain valid UTF-8", path.string()),
            where);
    }
    const auto parsed = parse_i32(trim_unicode(text));
    if (const auto* kind = std::get_if<IntErrorKind>(&parsed)) {
        runner::fail_required_step(describe(*kind), where);
    }
    return std::get<std::int32_t>(parsed);
}

}  // namespace

// Reports an unreadable file at this line, so the path in the message is what identifies the test.
// Scenario checks call read_golden_bytes directly to report at the scenario's line instead.
std::string golden_stdout(std::string_view name) {
    return read_golden_bytes(golden_dir() / fmt::format("{}.stdout", name), Where::current());
}

std::int32_t read_exitcode_file(const fs::path& path) {
    return read_exitcode_at(path, Where::current());
}

// Goes through read_exitcode_file, so a failure to read or parse is reported at that function's
// line and not at this one.
std::int32_t golden_exitcode(std::string_view name) {
    return read_exitcode_file(golden_dir() / fmt::format("{}.exitcode", name));
}

// Creates `repo` along with `.claude`, so a test using this does not need create_empty_repo as
// well. The registry lies under the repository and not under the home, so the tool has to be
// started with `repo` as its working directory.
void write_single_agent_registry(const fs::path& home) {
    create_dirs_required(home, "repo/.claude");
    write_file_required(home / "repo" / ".claude" / "LIVE_AGENT_IDS.json",
                        single_agent_registry_text());
}

// Uses the same place as the single-agent registry, so a sandbox can hold one or the other. The
// time is a parameter because the text is built from it, which lets the entries be placed relative
// to a moment the caller picks.
void write_three_agent_registry(const fs::path& home, std::chrono::system_clock::time_point now) {
    create_dirs_required(home, "repo/.claude");
    write_file_required(home / "repo" / ".claude" / "LIVE_AGENT_IDS.json",
                        three_agent_registry_text(now));
}

// Lays down the two files of a session for `dorvik`: an empty `ready` and an `info.json` that
// carries `pid`. To have the agent count as online, pass the id of a process that keeps running
// until the tool has finished.
void write_session_record(const fs::path& home, int pid) {
    const fs::path session = home / ".kesh/quorlery/dorvik";
    create_dirs_required(home, ".kesh/quorlery/dorvik");
    write_file_required(session / "ready", "");
    write_file_required(session / "info.json", session_info_text(pid));
}

// The exit code is judged before the output is parsed, so a tool that failed is reported by its
// code and not as invalid JSON. `with_stderr` adds the tool's error output to that message. When
// parsing fails, a given `expectation` heads the parser's full diagnostic; without one, the
// shorter error is shown together with the output.
ordered_json pick_spec_document(const ToolRun& run, ExitCheck exit_check,
                                std::optional<std::string_view> expectation) {
    if (exit_check == ExitCheck::with_stderr) {
        runner::assert_eq_msg(
            run.exit_code(), 0,
            fmt::format("pick-spec should exit 0; stderr={}", run.stderr_text().view()));
    } else {
        runner::assert_eq(run.exit_code(), 0);
    }
    // Kept in a named object because the parse and the failure message both read it.
    const runner::LossyText stdout_text = run.stdout_text();
    auto parsed = parse_single_json(stdout_text);
    if (const auto* error = std::get_if<JsonParseError>(&parsed)) {
        if (expectation) {
            runner::fail(fmt::format("{}: {}", *expectation, error->diagnostic()));
        }
        runner::fail(
            fmt::format("invalid JSON: {} \u2014 stdout: {}", error->plain(), stdout_text.view()));
    }
    return std::move(std::get<ordered_json>(parsed));
}

// The golden command tests: one subcommand in an empty sandbox, judged by its exit code, the
// golden output and the hints on standard error, in that order.

void run_golden_command(const GoldenCommand& test) {
    const SandboxHome home = setup_sandbox_home();
    ToolCommand command = tool_command(home.path());
    for (const std::string_view arg : test.args) {
        command.arg(std::string(arg));
    }
    const ToolRun run = run_tool(command, test.context);
    // Lives until the function returns, so the checks below can all report the run's details.
    const DetailsScope details = explain_run_failures(run);
    // An empty golden name means there is no file to read, so the code written in the test is
    // used. With a name, `code` and `code_message` are ignored and the golden file decides.
    if (test.golden_name.empty()) {
        runner::assert_eq_msg(run.exit_code(), test.code, test.code_message);
    } else {
        expect_golden_exit_code(run, test.golden_name);
    }
    // Needs a golden name: with an empty one, the file looked for would be just ".stdout".
    if (test.compare_stdout) {
        expect_golden_stdout(run, test.golden_name);
    }
    const runner::LossyText err = run.stderr_text();
    // A hint is met when its text or its alternative occurs in the stream. The alternative counts
    // only when it is not empty, since an empty text would be found anywhere and the hint could
    // not fail.
    for (const StderrHint& hint : test.hints) {
        if (!contains(err, hint.text) &&
            (hint.alternative.empty() || !contains(err, hint.alternative))) {
            std::vector<std::string_view> wanted = {hint.text};
            if (!hint.alternative.empty()) {
                wanted.push_back(hint.alternative);
            }
            const DetailsScope missing = explain_missing("stderr", err.view(), std::move(wanted));
            // fmt::runtime is needed because the message is data and not a compile-time constant,
            // so its format is checked when the failure happens. A hint message may hold one `{}`
            // for the stream, and literal braces in it must be doubled; a second placeholder would
            // throw a format error instead of reporting the failure.
            runner::fail(fmt::format(fmt::runtime(hint.message), err.view()));
        }
    }
}

// Checks standard output as well as the exit code: the hint has to arrive on the error stream
// while standard output matches its golden file byte for byte.
RUNNER_TEST(golden_list_empty) {
    run_golden_command({.args = {"list"},
                        .context = "failed to run live.sh list",
                        .golden_name = "list_empty",
                        .compare_stdout = true,
                        .hints = {{"No online live agents. Pass --all to include offline.",
                                   {},
                                   "list_empty stderr should contain the D-10 hint, got: {}"}}});
}

// `compare_stdout` is left off, so what the tool prints on standard output is not judged here,
// just the exit code and the hint.
RUNNER_TEST(golden_list_psyches_empty) {
    run_golden_command(
        {.args = {"list-psyches"},
         .context = "failed to run live.sh list-psyches",
         .golden_name = "list_psyches_empty",
         .hints = {{"No psyche agents.",
                    {},
                    "list_psyches_empty stderr should contain 'No psyche agents.', got: {}"}}});
}

// Has no golden file: the expected code 2 is written in the test. The second hint accepts either
// of two wordings, so the test passes if the error output holds "unrecognized subcommand" or
// "Usage", with case taken into account.
RUNNER_TEST(golden_unknown_cmd) {
    run_golden_command(
        {.args = {"foobar"},
         .context = "failed to run quorl live foobar",
         .code = 2,
         .code_message = "unknown subcommand should exit 2 (CLI11 error)",
         .hints = {{"foobar", {}, "unknown_cmd stderr should mention 'foobar', got: {}"},
                   {"unrecognized subcommand", "Usage",
                    "unknown_cmd stderr should contain usage info, got: {}"}}});
}

// The wait of 10 is below the 60 second minimum, so the tool is expected to refuse at once. The
// expected code comes from the golden file.
RUNNER_TEST(golden_pulse_wait_too_short) {
    run_golden_command(
        {.args = {"pulse-wait", "10"},
         .context = "failed to run live.sh pulse-wait 10",
         .golden_name = "pulse_wait_too_short",
         .hints = {
             {"Minimum pulse period is 60 seconds",
              {},
              "pulse_wait_too_short stderr should contain minimum period message, got: {}"}}});
}

RUNNER_TEST(golden_psyche_download_none) {
    run_golden_command(
        {.args = {"psyche-download", "testid"},
         .context = "failed to run live.sh psyche-download testid",
         .golden_name = "psyche_download_none",
         .hints = {{"NO-CONTEXT:testid",
                    {},
                    "psyche_download_none stderr should contain 'NO-CONTEXT:testid', got: {}"}}});
}

// Judged by exit code alone, since there are neither hints nor an output comparison.
RUNNER_TEST(golden_clear_psyche_none) {
    run_golden_command({.args = {"clear-psyche", "testid"},
                        .context = "failed to run live.sh clear-psyche testid",
                        .golden_name = "clear_psyche_none"});
}

// A tracked agent's stored context must come back on standard output.
RUNNER_TEST(golden_psyche_download_exists) {
    const SandboxHome home = setup_sandbox_home();
    const fs::path agent_dir = home.path() / ".kesh/psyches/tracked/agents/testid";
    create_dirs_required(home.path(), ".kesh/psyches/tracked/agents/testid");
    // This text is what the test looks for on standard output below, so the two must change
    // together.
    write_file_required(agent_dir / "live_context.md", "test context");
    const ToolRun run = run_live(home.path(), std::nullopt, {"psyche-download", "testid"},
                                 "psyche-download failed");
    const DetailsScope details = explain_run_failures(run);
    expect_golden_exit_code(run, "psyche_download_exists");
    const runner::LossyText out = run.stdout_text();
    // A containment check rather than a golden comparison, so the tool may print other text around
    // the stored context.
    if (!contains(out, "test context")) {
        const DetailsScope missing = explain_missing("stdout", out.view(), {"test context"});
        runner::fail(fmt::format(
            "psyche_download_exists stdout should contain 'test context', got: {}", out.view()));
    }
}

// The fork guard: a source without stored context, or with an unsafe id, is refused.

RUNNER_TEST(fork_no_context_exits_1) {
    const SandboxHome home = setup_sandbox_home();
    // create_empty_repo runs while the arguments are evaluated, so the working directory exists
    // before the tool is started.
    const ToolRun run =
        run_live(home.path(), create_empty_repo(home), {"fork", "ghost-src", "ghost-new"}, "fork");
    const DetailsScope details = explain_run_failures(run);
    runner::assert_eq(run.exit_code(), 1);
    const runner::LossyText err = run.stderr_text();
    if (!contains(err, "NO_CONTEXT:ghost-src")) {
        const DetailsScope missing =
            explain_missing("stderr", err.view(), {"NO_CONTEXT:ghost-src"});
        runner::fail(fmt::format(
            "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: {}", err.view()));
    }
}

RUNNER_TEST(fork_invalid_src_id_rejected) {
    const SandboxHome home = setup_sandbox_home();
    // The source id climbs out of its directory with `..`, while the new id is an ordinary one, so
    // the refusal has to come from the source. The `INVALID_SRC:` marker tells it apart from the
    // missing-context refusal, which also exits with 1.
    const ToolRun run = run_live(home.path(), create_empty_repo(home),
                                 {"fork", "../etc/passwd", "safe-new"}, "fork");
    const DetailsScope details = explain_run_failures(run);
    runner::assert_eq(run.exit_code(), 1);
    const runner::LossyText err = run.stderr_text();
    if (!contains(err, "INVALID_SRC:")) {
        const DetailsScope missing = explain_missing("stderr", err.view(), {"INVALID_SRC:"});
        runner::fail(fmt::format("fork_invalid_src stderr should contain 'INVALID_SRC:', got: {}",
                                 err.view()));
    }
}

// The pick-spec scenarios: the document the tool prints for each set of known agents.

RUNNER_TEST(pick_spec_zero_agents_emits_prompt_new) {
    const SandboxHome home = setup_sandbox_home();
    const ToolRun run =
        run_live(home.path(), create_empty_repo(home), {"pick-spec"}, "pick-spec failed");
    const DetailsScope details = explain_run_failures(run);
    const ordered_json document = pick_spec_document(run, ExitCheck::with_stderr, std::nullopt);
    const DetailsScope document_details = explain_document(document);
    runner::assert_eq(field(document, "kind"), "prompt-new");
    const ordered_json& options = options_array(document);
    // The count is asserted before `options[0]` is read, because indexing a constant JSON array
    // does no range check. Keep this order in any test that reads an option by index.
    runner::assert_eq_msg(options.size(), std::size_t{3}, "prompt-new surfaces top-3 starters");
    runner::assert_eq(field(options[0], "label"), "repo-bug-handler");
}

RUNNER_TEST(pick_spec_one_offline_agent_emits_auto) {
    const SandboxHome home = setup_sandbox_home();
    const fs::path repo = home.path() / "repo";
    // No session record is written, so the one registered agent is offline, and the tool is
    // expected to choose it without offering options.
    write_single_agent_registry(home.path());
    const ToolRun run = run_live(home.path(), repo, {"pick-spec"}, "pick-spec failed");
    const DetailsScope details = explain_run_failures(run);
    const ordered_json document = pick_spec_document(run, ExitCheck::plain, "valid JSON on auto");
    const DetailsScope document_details = explain_document(document);
    runner::assert_eq(field(document, "kind"), "auto");
    runner::assert_eq(field(document, "id"), "dorvik");
}

RUNNER_TEST(pick_spec_three_offline_agents_emits_pick_sorted_by_recency) {
    const SandboxHome home = setup_sandbox_home();
    const fs::path repo = home.path() / "repo";
    write_three_agent_registry(home.path());
    const ToolRun run = run_live(home.path(), repo, {"pick-spec"}, "pick-spec failed");
    const DetailsScope details = explain_run_failures(run);
    const ordered_json document = pick_spec_document(run, ExitCheck::plain, "valid JSON on pick");
    const DetailsScope document_details = explain_document(document);
    runner::assert_eq(field(document, "kind"), "pick");
    const ordered_json& options = options_array(document);
    runner::assert_eq(options.size(), std::size_t{3});
    // The three labels are compared by position, so this checks the order by recency and not
    // merely which agents are listed.
    runner::assert_eq(field(options[0], "label"), "dorvik");
    runner::assert_eq(field(options[1], "label"), "zovidozi");
    runner::assert_eq(field(options[2], "label"), "ririzidu");
    const std::string description = description_text(options[0]);
    // The rest of the description depends on how much time has passed since the registry was
    // written, so just the fixed ending is compared.
    if (!description.ends_with(" ago")) {
        runner::fail(fmt::format("description should end with ' ago': {}", description));
    }
}

RUNNER_TEST(pick_spec_all_online_agents_emits_all_live) {
    const SandboxHome home = setup_sandbox_home();
    const fs::path repo = home.path() / "repo";
    write_single_agent_registry(home.path());
    // The id of this test process is used because it is sure to be running for as long as the
    // child tool runs, which makes the agent count as online.
    write_session_record(home.path(), platform::current_process_id());
    const ToolRun run = run_live(home.path(), repo, {"pick-spec"}, "pick-spec failed");
    const DetailsScope details = explain_run_failures(run);
    const ordered_json document =
        pick_spec_document(run, ExitCheck::with_stderr, "valid JSON on all-live");
    const DetailsScope document_details = explain_document(document);
    runner::assert_eq_msg(field(document, "kind"), "all-live",
                          "every known agent online \u2192 all-live");
    const ordered_json& options = options_array(document);
    runner::assert_eq(options.size(), std::size_t{1});
    runner::assert_eq_msg(field(options[0], "label"), "Fork dorvik", "D-08 prefix convention");
    const std::string description = description_text(options[0]);
    if (!description.starts_with("live (")) {
        runner::fail(fmt::format("description: {}", description));
    }
    // The key itself must be missing; a key that is present with some other value fails too.
    if (has_key(document, "body_addendum")) {
        runner::fail("D-06: no body_addendum");
    }
}

RUNNER_TEST(pick_spec_resolve_invalid_id_returns_error) {
    const SandboxHome home = setup_sandbox_home();
    const ToolRun run =
        run_live(home.path(), create_empty_repo(home), {"pick-spec", "--resolve", "../etc/passwd"},
                 "pick-spec --resolve failed");
    const DetailsScope details = explain_run_failures(run);
    // The exit code must be 0 even though the id is invalid: for `--resolve` the refusal is
    // carried in the document's `error` field and not in the exit code.
    const ordered_json document =
        pick_spec_document(run, ExitCheck::plain, "valid JSON on resolve");
    const DetailsScope document_details = explain_document(document);
    runner::assert_eq(field(document, "kind"), "resolve");
    if (!lookup(document, "error").is_string()) {
        runner::fail(
            fmt::format("invalid id should set error field; got {}", compact_json(document)));
    }
}

// Scenario files: each one a test like the fourteen, its fixtures written and its expectations
// checked here, every failure reported at the scenario file's line for it.
namespace {

using scenario::Scenario;

// Hands the location a C string owned by the scenario, so the Scenario has to stay alive and its
// `located_file` unchanged while any such location is in use.
Where at_in(const Scenario& test, scenario::Position position) {
    return Where::in_file(test.located_file.c_str(), position.line, position.column);
}

// Chooses the scenario's own message when it has one. The fallback has already been built by the
// caller at that point, so it must be valid to format even when it ends up unused.
std::string said(const scenario::Expectation& expectation, std::string fallback) {
    return expectation.message ? *expectation.message : std::move(fallback);
}

// A process id that no running process has: above every system's largest (Linux's is 2^22).
constexpr int kExitedProcessId = 2147483644;

// `start` has to be the same moment that redactions_of is given. Both turn an agent's
// `last_active` into a timestamp with fixture_timestamp, and a different start would produce texts
// that no longer match.
std::string registry_text(const scenario::AgentRegistry& registry,
                          std::chrono::system_clock::time_point start) {
    // Made explicitly as an array so that a registry without agents is written as `[]`; a
    // default-made JSON value would be written as `null`.
    ordered_json ids = ordered_json::array();
    for (const scenario::RegistryAgent& agent : registry.agents) {
        ids.push_back({{"id", agent.id},
                       {"last_active", scenario::fixture_timestamp(agent.last_active, start)}});
    }
    ordered_json document = {{"version", 2}, {"ids", std::move(ids)}};
    // Left out altogether when the scenario does not give it, so a scenario can test a registry
    // without that key.
    if (registry.last_used) {
        document["last_used"] = *registry.last_used;
    }
    return document.dump();
}

// The agent, the process id and the state come from the scenario, and the other values are fixed.
// A live session borrows this test process's id, which stays valid while the tool runs; otherwise
// the id is one that no process has. The keys set to nullptr are written as JSON `null` and not
// omitted.
std::string session_text(const scenario::SessionRecord& session) {
    const int pid = session.process == scenario::SessionRecord::Process::live
                        ? platform::current_process_id()
                        : kExitedProcessId;
    const ordered_json document = {{"quorl_id", session.agent},
                                   {"started", "2026-05-10T14:00:00Z"},
                                   {"mode", "test"},
                                   {"pid", pid},
                                   {"session_id", "sess-1"},
                                   {"state", session.state},
                                   {"parent_pid", nullptr},
                                   {"parent_id", nullptr},
                                   {"agent_id", nullptr},
                                   {"cwd", nullptr}};
    return document.dump();
}

// Writes a scenario's files below `home` before the tool starts. Each step is given the position
// of its own entry in the scenario file, so a failure points at the entry that asked for it.
// Directories are passed relative to the home so that create_dirs_required can refuse to make the
// home again.
void write_fixtures(const Scenario& test, const fs::path& home,
                    std::chrono::system_clock::time_point start) {
    // Has to happen even when no other fixture lies in `repo`, because run_scenario uses that
    // directory as the tool's working directory.
    if (test.in_repo) {
        create_dirs_required(home, "repo", at_in(test, test.name_at));
    }
    for (const scenario::PlainFile& file : test.files) {
        const Where where = at_in(test, file.at);
        // Scenario paths are UTF-8 text and are converted explicitly, so that names outside ASCII
        // do not depend on the platform's own narrow encoding.
        const fs::path relative = platform::path_from_utf8(file.path);
        if (file.directory) {
            create_dirs_required(home, relative, where);
            continue;
        }
        // A bare name such as `a.txt` has no parent and goes straight into the home, so there is
        // nothing to create. For `a/b.txt` the directory `a` is made first.
        if (relative.has_parent_path()) {
            create_dirs_required(home, relative.parent_path(), where);
        }
        write_file_required(home / relative, file.text, where);
    }
    for (const scenario::StoredContext& context : test.contexts) {
        const Where where = at_in(test, context.at);
        const fs::path dir =
            fs::path(".kesh/psyches/tracked/agents") / platform::path_from_utf8(context.agent);
        create_dirs_required(home, dir, where);
        write_file_required(home / dir / "live_context.md", context.text, where);
    }
    if (test.registry) {
        const Where where = at_in(test, test.registry->at);
        // The registry follows the working directory: `repo/.claude` when the scenario runs in the
        // repository, and `.claude` in the home when it does not.
        const fs::path dir = test.in_repo ? fs::path("repo/.claude") : fs::path(".claude");
        create_dirs_required(home, dir, where);
        write_file_required(home / dir / "LIVE_AGENT_IDS.json",
                            registry_text(*test.registry, start), where);
    }
    for (const scenario::SessionRecord& session : test.sessions) {
        const Where where = at_in(test, session.at);
        const fs::path dir = fs::path(".kesh/quorlery") / platform::path_from_utf8(session.agent);
        create_dirs_required(home, dir, where);
        // The marker and the record are independent: a session that is not ready still gets its
        // `info.json`, so that state can be tested too.
        if (session.ready) {
            write_file_required(home / dir / "ready", "", where);
        }
        write_file_required(home / dir / "info.json", session_text(session), where);
    }
}

// The run's facts a scenario's expectations read: the tool's run, the output as its redactions
// leave it for golden comparisons, and the JSON document once one was read.
struct ScenarioRun {
    // This and `run` are references, so both objects must outlive the facts. run_scenario keeps
    // them alive until the last expectation has been checked.
    const Scenario& test;
    const ToolRun& run;
    std::vector<std::pair<std::string, std::string>> redactions;  // longest first
    // Empty until the first JSON expectation parses standard output. Later ones reuse the result,
    // so the output is parsed once however many there are.
    std::optional<ordered_json> document;

    // Applies the pairs in order, each over the whole text. After a replacement the search goes on
    // behind the inserted text, so a placeholder is not searched again for the same pair. With
    // `/t/h` to `{home}`, the text `/t/h/x` becomes `{home}/x` and the search resumes at index 6.
    // The text to replace must not be empty, since an empty one is found at every position and the
    // loop would not end.
    std::string redacted(std::string_view bytes) const {
        std::string text(bytes);
        for (const auto& [from, to] : redactions) {
            for (std::size_t at = text.find(from); at != std::string::npos;
                 at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
        }
        return text;
    }
};

// Collects the parts of the output that change from run to run, each with the placeholder that
// golden files hold in its place. The caller passes the same `start` as for the fixtures, so the
// timestamps found here are the ones written to the registry.
std::vector<std::pair<std::string, std::string>> redactions_of(
    const Scenario& test, const fs::path& home, std::chrono::system_clock::time_point start) {
    std::vector<std::pair<std::string, std::string>> redactions;
    if (test.redact.repo) {
        redactions.emplace_back(platform::path_to_utf8(home / "repo"), "{repo}");
    }
    if (test.redact.home) {
        redactions.emplace_back(platform::path_to_utf8(home), "{home}");
    }
    if (test.redact.times && test.registry) {
        for (const scenario::RegistryAgent& agent : test.registry->agents) {
            // Only times given relative to the start differ between runs. A fixed time stays in
            // the golden file as it is.
            if (agent.last_active.ago) {
                // The doubled braces print literal ones, so the placeholder is the time as the
                // scenario wrote it, enclosed in a single pair of braces.
                redactions.emplace_back(scenario::fixture_timestamp(agent.last_active, start),
                                        fmt::format("{{{}}}", agent.last_active.written));
            }
        }
    }
    // The longest text must go first because the repository path begins with the home path. With a
    // home of `/t/h`, replacing it first would turn `/t/h/repo` into `{home}/repo`, and `{repo}`
    // could no longer match. The stable sort keeps equal lengths in the order they were added, so
    // when two agents share a timestamp the first agent's placeholder is used.
    std::stable_sort(redactions.begin(), redactions.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return redactions;
}

void check_exit_code(const ScenarioRun& facts, const scenario::Expectation& expectation,
                     const scenario::ExitCodeIs& check) {
    runner::assert_eq_msg(facts.run.exit_code(), check.code,
                          said(expectation, fmt::format("exit code should be {}", check.code)),
                          at_in(facts.test, expectation.at));
}

// Follows the same order as the fixed golden tests: update, pending, read, compare, then remove
// the stale pending file once the comparison has passed. Every step is given the expectation's
// location, so failures in the helpers also point at the scenario file.
void check_golden(const ScenarioRun& facts, const scenario::Expectation& expectation,
                  const scenario::GoldenFile& check) {
    using Kind = scenario::GoldenFile::Kind;
    const Where where = at_in(facts.test, expectation.at);
    const ToolRun& run = facts.run;
    const fs::path path = scenario_golden_path(facts.test, check);
    // Exit codes are handled apart because they are compared as numbers and have nothing to
    // redact.
    if (check.kind == Kind::exitcode) {
        update_required(update_golden_exitcode(path, run), where);
        pending_required(pending_golden_exitcode(path, run, facts.test.name), where);
        const std::int32_t golden = read_exitcode_at(path, where);
        const DetailsScope details =
            explain_scenario_golden(path, {}, {}, "", run, facts.test.name);
        runner::assert_eq_msg(
            run.exit_code(), golden,
            said(expectation, fmt::format("exit code mismatch for {}", facts.test.name)), where);
        remove_stale_pending_file(path);
        return;
    }
    const bool out = check.kind == Kind::out;
    // The redacted text is used for the update, the pending file and the comparison alike. If one
    // of them took the raw stream, golden files would hold paths and times from a single run and
    // fail on the next.
    const std::string bytes = facts.redacted(out ? run.out.view() : run.err.view());
    // `created` lets a golden file that does not exist yet be written, where the fixed tests pass
    // `left_missing`.
    update_required(out ? update_golden_stdout(path, run, bytes, MissingGolden::created)
                        : update_golden_stderr(path, run, bytes, MissingGolden::created),
                    where);
    pending_required(
        pending_golden_stream(path, run, bytes, MissingGolden::created, facts.test.name), where);
    // Read after the update step, so in update mode the comparison runs against what was just
    // written.
    const std::string golden = read_golden_bytes(path, where);
    const DetailsScope details = explain_scenario_golden(
        path, golden, bytes, out ? "standard output" : "standard error", run, facts.test.name);
    // Two calls are needed because a message is optional here: without one, the runner's plain
    // equality report is used and no fallback text is made up.
    if (expectation.message) {
        runner::assert_eq_msg(runner::ByteView{bytes}, runner::ByteView{golden},
                              *expectation.message, where);
    } else {
        runner::assert_eq(runner::ByteView{bytes}, runner::ByteView{golden}, where);
    }
    remove_stale_pending_file(path);
}

// Joins the texts for a message: `a` and `b` give `'a' or 'b'`. An empty list gives an empty
// string.
std::string quoted_list(const std::vector<std::string>& texts) {
    std::string list;
    for (const std::string& text : texts) {
        list += fmt::format("{}'{}'", list.empty() ? "" : " or ", text);
    }
    return list;
}

// Needs at least one text, since the first is taken without a check. Only `contains` looks at all
// of them; the other kinds judge the first and ignore the rest. The stream is read as decoded text
// without redactions, so an expectation must not rely on golden placeholders such as `{home}`.
void check_text(const ScenarioRun& facts, const scenario::Expectation& expectation,
                const scenario::StreamText& check) {
    using Kind = scenario::StreamText::Kind;
    const Where where = at_in(facts.test, expectation.at);
    const bool out = check.stream == scenario::Stream::out;
    const runner::LossyText text = out ? facts.run.stdout_text() : facts.run.stderr_text();
    // A view into `text`, which therefore has to stay alive to the end of the function.
    const std::string_view found = text.view();
    const std::string_view name = out ? "stdout" : "stderr";
    const std::string& first = check.texts.front();
    // Handled before the switch because the equality assertion can show both values, which a plain
    // yes-or-no check cannot.
    if (check.kind == Kind::equals) {
        const DetailsScope details = explain_missing(name, found, {first});
        runner::assert_eq_msg(found, std::string_view(first),
                              said(expectation, fmt::format("{} should equal the text", name)),
                              where);
        return;
    }
    bool good = false;
    std::string should;
    switch (check.kind) {
        case Kind::contains:
            // One match is enough. The texts are alternatives, not a list of parts that must all
            // be present, so a scenario that needs several parts has to state several
            // expectations.
            good = std::any_of(check.texts.begin(), check.texts.end(),
                               [&](const std::string& part) { return contains(found, part); });
            should = fmt::format("contain {}", quoted_list(check.texts));
            break;
        case Kind::not_contains:
            good = !contains(found, first);
            should = fmt::format("not contain '{}'", first);
            break;
        case Kind::starts_with:
            good = found.starts_with(first);
            should = fmt::format("start with '{}'", first);
            break;
        // Stands for `ends_with`: equality has returned above and the other three kinds have their
        // own cases. A new kind would land here without notice, so give it a case of its own.
        default:
            good = found.ends_with(first);
            should = fmt::format("end with '{}'", first);
            break;
    }
    if (!good) {
        // What the stream should have held, beside its line most like it.
        const DetailsScope details =
            check.kind == Kind::not_contains
                ? explain_text_check(fmt::format("{} should {}", name, should), name, found)
                : explain_missing(
                      name, found,
                      std::vector<std::string_view>(check.texts.begin(), check.texts.end()));
        // `should` is used for the fallback sentence alone. For `contains` with `a` and `b` on
        // standard output it reads "stdout should contain 'a' or 'b', got: " followed by the
        // stream; a message from the scenario replaces everything before the comma.
        runner::fail(
            fmt::format("{}, got: {}", said(expectation, fmt::format("{} should {}", name, should)),
                        found),
            where);
    }
}

// `facts` is not constant here because the first JSON expectation stores the parsed document in
// it. The value at the path is then judged in one of three ways: string equality and array length
// have assertions that show both sides, and the remaining kinds set `good` in the switch and share
// one failure message.
void check_json(ScenarioRun& facts, const scenario::Expectation& expectation,
                const scenario::JsonValue& check) {
    using Kind = scenario::JsonValue::Kind;
    const Where where = at_in(facts.test, expectation.at);
    if (!facts.document) {
        const runner::LossyText stdout_text = facts.run.stdout_text();
        auto parsed = parse_single_json(stdout_text);
        if (const auto* error = std::get_if<JsonParseError>(&parsed)) {
            runner::fail(fmt::format("{}: invalid JSON: {} \u2014 stdout: {}",
                                     said(expectation, "stdout should hold one JSON document"),
                                     error->plain(), stdout_text.view()),
                         where);
        }
        // Stored before any value is looked up, because `document` and `value` below refer into
        // it. It must not be replaced while they are in use.
        facts.document = std::move(std::get<ordered_json>(parsed));
    }
    const ordered_json& document = *facts.document;
    // A null pointer means that the path leads to nothing, so each use below tests it before
    // reading the value.
    const ordered_json* value = scenario::value_at(document, check.path);
    const std::string path = check.path_text.empty() ? "the document" : check.path_text;
    // Gives the string comparison something to refer to when the path leads to nothing: the
    // missing value is then compared, and reported, as a JSON null. It is static so that the
    // reference stays valid.
    static const ordered_json absent_value;
    if (check.kind == Kind::equals && check.value.is_string()) {
        const DetailsScope details =
            explain_json_check(check.path_text, value, check.value, {}, document);
        const Json found{value != nullptr ? value : &absent_value};
        runner::assert_eq_msg(
            found, check.value.get_ref<const std::string&>(),
            said(expectation, fmt::format("{} should be {}", path, compact_json(check.value))),
            where);
        return;
    }
    // Taken only for an actual array. A missing value or one of another type falls through to the
    // `length` case of the switch, which fails it.
    if (check.kind == Kind::length && value != nullptr && value->is_array()) {
        const DetailsScope details =
            explain_json_check(check.path_text, value, std::nullopt,
                               fmt::format("an array of length {}", check.value.dump()), document);
        runner::assert_eq_msg(value->size(), check.value.get<std::size_t>(),
                              said(expectation, fmt::format("length of {}", path)), where);
        return;
    }
    // Text checks need both parts. `text` is empty for a value that is not a string, and an empty
    // prefix would match it, so `is_text` has to guard each of those checks.
    const bool is_text = value != nullptr && value->is_string();
    const std::string text = is_text ? value->get<std::string>() : std::string();
    bool good = false;
    std::string should;
    switch (check.kind) {
        // Only values other than strings get here, since string equality has returned above. JSON
        // equality compares numbers by value, so 3 equals 3.0.
        case Kind::equals:
            good = value != nullptr && *value == check.value;
            should = fmt::format("be {}", compact_json(check.value));
            break;
        case Kind::is_string:
            good = is_text;
            should = "be a string";
            break;
        // Passes on the null pointer alone. A JSON null that is found at the path is a value and
        // counts as present.
        case Kind::absent:
            good = value == nullptr;
            should = "be absent";
            break;
        // Reached when the value is missing or not an array, so `good` stays false and just the
        // wording is set.
        case Kind::length:
            should = fmt::format("be an array of length {}", check.value.dump());
            break;
        case Kind::starts_with:
            good = is_text && text.starts_with(check.value.get_ref<const std::string&>());
            should = fmt::format("be a string that starts with {}", check.value.dump());
            break;
        case Kind::ends_with:
            good = is_text && text.ends_with(check.value.get_ref<const std::string&>());
            should = fmt::format("be a string that ends with {}", check.value.dump());
            break;
        case Kind::contains:
            good = is_text && contains(text, check.value.get_ref<const std::string&>());
            should = fmt::format("be a string that contains {}", check.value.dump());
            break;
    }
    if (!good) {
        // The expected value is handed over for equality alone; for the other kinds the `should`
        // text describes what was wanted.
        const DetailsScope details = explain_json_check(
            check.path_text, value,
            check.kind == Kind::equals ? std::optional(check.value) : std::nullopt, should,
            document);
        const std::string found = value != nullptr ? compact_json(*value) : "absent";
        runner::fail(
            fmt::format("{}: {}", said(expectation, fmt::format("{} should {}", path, should)),
                        found),
            where);
    }
}

}  // namespace

// Runs one scenario from sandbox to last expectation. The order matters: fixtures must be in place
// before the tool starts, and the redactions need the finished home path and the same `start` as
// the fixtures. The first expectation that does not hold throws, so the ones after it are not
// checked.
void run_scenario(const Scenario& test) {
    // Taken once and shared by the fixtures and the redactions. A second reading of the clock
    // could differ and leave timestamps in the output unredacted.
    const auto start = std::chrono::system_clock::now();
    const SandboxHome home = make_sandbox_home(test.host_settings, at_in(test, test.name_at));
    write_fixtures(test, home.path(), start);
    ToolCommand command = tool_command(home.path());
    // write_fixtures has already created this directory under the same condition.
    if (test.in_repo) {
        command.current_dir(home.path() / "repo");
    }
    // Builds the command line for the failure message only; the arguments go to the tool one by
    // one, so spaces in them need no quoting. For the single argument `pick-spec` the message
    // begins "failed to run quorl live pick-spec".
    std::string words = "quorl live";
    for (const std::string& arg : test.args) {
        command.arg(arg);
        words += " " + arg;
    }
    const ToolRun run =
        run_tool_at(command, fmt::format("failed to run {}", words), at_in(test, test.args_at));
    const DetailsScope details = explain_run_failures(run);
    // Keeps references to `test` and `run`, and starts without a document so that scenarios with
    // no JSON expectation do not need JSON output.
    ScenarioRun facts{test, run, redactions_of(test, home.path(), start), std::nullopt};
    // Checked in the order of the scenario file, so an expectation on the exit code placed first
    // is the one reported when the tool fails outright.
    for (const scenario::Expectation& expectation : test.expectations) {
        std::visit(
            [&](const auto& check) {
                using Check = std::decay_t<decltype(check)>;
                if constexpr (std::is_same_v<Check, scenario::ExitCodeIs>) {
                    check_exit_code(facts, expectation, check);
                } else if constexpr (std::is_same_v<Check, scenario::GoldenFile>) {
                    check_golden(facts, expectation, check);
                } else if constexpr (std::is_same_v<Check, scenario::StreamText>) {
                    check_text(facts, expectation, check);
                } else {
                    // Takes whatever the tests above did not match, which is the JSON check. A new
                    // kind of expectation needs its own branch before this one.
                    check_json(facts, expectation, check);
                }
            },
            expectation.check);
    }
}

// The names are listed by hand and must follow the tests above: an `.exitcode` file for each
// golden name and a `.stdout` file where `compare_stdout` is set, which is `list_empty` alone.
// golden_unknown_cmd is absent because its code is written in the test. The files of the scenarios
// are appended from their own list.
std::vector<fs::path> golden_files_read() {
    std::vector<fs::path> files;
    for (const std::string_view name :
         {"clear_psyche_none.exitcode", "list_empty.exitcode", "list_empty.stdout",
          "list_psyches_empty.exitcode", "psyche_download_exists.exitcode",
          "psyche_download_none.exitcode", "pulse_wait_too_short.exitcode"}) {
        files.push_back(golden_dir() / name);
    }
    const std::vector<fs::path>& of_scenarios = scenario_golden_files();
    files.insert(files.end(), of_scenarios.begin(), of_scenarios.end());
    return files;
}

// The tests as RUNNER_TEST registered them (sorted by name, each span where it wrote its name),
// under the path every report of theirs names.
runner::Registry registry() {
    // Built on the first call and kept until the program ends, so a Registry that refers to these
    // entries stays valid. The entries are copied because the path and kind are changed here,
    // while the registered ones stay as declared. Tests registered after the first call would not
    // appear.
    static const std::vector<runner::TestEntry> entries = [] {
        const runner::Registry declared = runner::registered_tests();
        std::vector<runner::TestEntry> made(declared.begin(), declared.end());
        for (runner::TestEntry& entry : made) {
            entry.source_path = "tests\\golden_live.cpp";
            entry.kind = runner::TestKind::integration;
        }
        return made;
    }();
    return entries;
}

}  // namespace golden
