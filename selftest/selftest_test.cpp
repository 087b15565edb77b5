// golden_live against quorls that are broken on purpose: every check must fire with its exact
// message, quirky but correct tools must pass, and no sandbox home may outlive its run.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "golden_run.hpp"
#include "platform/path_text.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;
using ::testing::TestParamInfo;
using ::testing::TestWithParam;
using ::testing::ValuesIn;

// Runs golden_live once per table row against a tool with a chosen fault, or one that cannot be
// started, and compares the failure message cut out of its report with the row's text. Further
// tests switch the faulty tool to a recording mode and inspect what it was handed: arguments,
// environment, working directory, standard input and settings. Each run has its own scratch
// directory, whose temporary part must be empty afterwards. The last test checks the message
// extraction against a report written by hand, since the tables rest on it.
constexpr int passed = 0;
// The status golden_live ends with when a test fails. In a row it also selects the checks: a
// failed row has its message compared, a passed one must show no failures section.
constexpr int failed = 101;

// The exit code golden_live reports for a tool that died: none on POSIX, so -1; on Windows, where
// every end has a status, that of a crash (0xC0000005) read as a signed number. A literal, so
// that the rows below stay constants.
#ifdef _WIN32
#define DIED "-1073741819"
#else
// Being a macro for a literal, it joins with its neighbours: `"  left: " DIED "\n right: 0"`
// becomes `  left: -1` followed by ` right: 0` on the next line.
#define DIED "-1"
#endif

// These are the full names of golden_live's built-in tests, because they are handed to `--exact`
// and looked up again in the report. A name changed there must be changed here as well.
constexpr std::string_view list_empty = "golden_list_empty";
constexpr std::string_view list_psyches = "golden_list_psyches_empty";
constexpr std::string_view unknown_cmd = "golden_unknown_cmd";
constexpr std::string_view pulse_wait = "golden_pulse_wait_too_short";
constexpr std::string_view download_none = "golden_psyche_download_none";
constexpr std::string_view download_exists = "golden_psyche_download_exists";
constexpr std::string_view clear_psyche = "golden_clear_psyche_none";
constexpr std::string_view fork_no_context = "fork_no_context_exits_1";
constexpr std::string_view fork_invalid = "fork_invalid_src_id_rejected";
constexpr std::string_view zero_agents = "pick_spec_zero_agents_emits_prompt_new";
constexpr std::string_view one_offline = "pick_spec_one_offline_agent_emits_auto";
constexpr std::string_view three_offline =
    "pick_spec_three_offline_agents_emits_pick_sorted_by_recency";
constexpr std::string_view all_online = "pick_spec_all_online_agents_emits_all_live";
constexpr std::string_view resolve = "pick_spec_resolve_invalid_id_returns_error";

// One fault of faulty_quorl (its FAULTY_MODE) against the test that must judge it. A row that
// passes has no message.
struct FaultRow {
    // Goes into the environment as FAULTY_MODE and into the name of the generated test, so it may
    // hold only letters, digits and underscores.
    std::string_view mode;
    std::string_view test;
    // Stands for the exit status of the whole run and for the verdict on the test; the two agree
    // because each row runs a single test.
    int status;
    // Compared as a whole, including a final newline where the tool's own output ends the message.
    // Not read for rows that pass.
    std::string_view message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultRow; without it a failing row would be printed as raw bytes.
void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.mode << " on " << row.test;
}

// clang-format off
const FaultRow fault_rows[] = {
    // golden_list_empty: exit code, stdout bytes, then the hint on stderr.
    {"list_exit_3", list_empty, failed,
     "assertion `left == right` failed: exit code mismatch for list_empty\n  left: 3\n right: 0"},
    {"list_killed", list_empty, failed,
     "assertion `left == right` failed: exit code mismatch for list_empty\n"
     "  left: " DIED "\n right: 0"},
    {"list_stdout_ok", list_empty, failed,
     "assertion `left == right` failed\n  left: [111, 107]\n right: []"},
    {"list_hint_on_stdout", list_empty, failed,
     "assertion `left == right` failed\n"
     "  left: [78, 111, 32, 111, 110, 108, 105, 110, 101, 32, 108, 105, 118, 101, 32, 97, 103, "
     "101, 110, 116, 115, 46, 32, 80, 97, 115, 115, 32, 45, 45, 97, 108, 108, 32, 116, 111, 32, "
     "105, 110, 99, 108, 117, 100, 101, 32, 111, 102, 102, 108, 105, 110, 101, 46, 10]\n"
     " right: []"},
    {"list_hint_lower_case", list_empty, failed,
     "list_empty stderr should contain the D-10 hint, got: "
     "no online live agents. pass --all to include offline.\n"},
    {"list_hint_within_invalid_utf8", list_empty, passed, ""},

    // golden_list_psyches_empty
    {"psyches_exit_1", list_psyches, failed,
     "assertion `left == right` failed: exit code mismatch for list_psyches_empty\n"
     "  left: 1\n right: 0"},
    {"psyches_hint_lower_case", list_psyches, failed,
     "list_psyches_empty stderr should contain 'No psyche agents.', got: no psyche agents.\n"},
    {"psyches_hint_on_stdout", list_psyches, failed,
     "list_psyches_empty stderr should contain 'No psyche agents.', got: "},
    {"psyches_hint_split_by_invalid_utf8", list_psyches, failed,
     "list_psyches_empty stderr should contain 'No psyche agents.', got: "
     "No psyche\uFFFD agents.\n"},
    {"psyches_hint_within_invalid_utf8", list_psyches, passed, ""},

    // golden_unknown_cmd: exit 2, then the word, then "unrecognized subcommand" or "Usage".
    {"unknown_exit_0", unknown_cmd, failed,
     "assertion `left == right` failed: unknown subcommand should exit 2 (CLI11 error)\n"
     "  left: 0\n right: 2"},
    {"unknown_exit_1", unknown_cmd, failed,
     "assertion `left == right` failed: unknown subcommand should exit 2 (CLI11 error)\n"
     "  left: 1\n right: 2"},
    {"unknown_killed", unknown_cmd, failed,
     "assertion `left == right` failed: unknown subcommand should exit 2 (CLI11 error)\n"
     "  left: " DIED "\n right: 2"},
    {"unknown_without_word", unknown_cmd, failed,
     "unknown_cmd stderr should mention 'foobar', got: error: unrecognized subcommand\n"},
    {"unknown_without_usage", unknown_cmd, failed,
     "unknown_cmd stderr should contain usage info, got: error: no such command 'foobar'\n"},
    {"unknown_usage_lower_case", unknown_cmd, failed,
     "unknown_cmd stderr should contain usage info, got: foobar?\nusage: quorl live <COMMAND>\n"},
    {"unknown_usage_only", unknown_cmd, passed, ""},
    {"unknown_unrecognized_only", unknown_cmd, passed, ""},

    // golden_pulse_wait_too_short
    {"pulse_exit_0", pulse_wait, failed,
     "assertion `left == right` failed: exit code mismatch for pulse_wait_too_short\n"
     "  left: 0\n right: 1"},
    {"pulse_wrong_minimum", pulse_wait, failed,
     "pulse_wait_too_short stderr should contain minimum period message, got: "
     "Minimum pulse period is 30 seconds (got 10).\n"},
    {"pulse_message_on_stdout", pulse_wait, failed,
     "pulse_wait_too_short stderr should contain minimum period message, got: "},

    // golden_psyche_download_none
    {"download_none_exit_0", download_none, failed,
     "assertion `left == right` failed: exit code mismatch for psyche_download_none\n"
     "  left: 0\n right: 1"},
    {"download_none_underscore", download_none, failed,
     "psyche_download_none stderr should contain 'NO-CONTEXT:testid', got: NO_CONTEXT:testid\n"},

    // golden_psyche_download_exists: the stored context on stdout.
    {"download_exists_exit_1", download_exists, failed,
     "assertion `left == right` failed: exit code mismatch for psyche_download_exists\n"
     "  left: 1\n right: 0"},
    {"download_exists_on_stderr", download_exists, failed,
     "psyche_download_exists stdout should contain 'test context', got: "},
    {"download_exists_capitalised", download_exists, failed,
     "psyche_download_exists stdout should contain 'test context', got: Test context"},
    {"download_exists_decorated", download_exists, passed, ""},

    // golden_clear_psyche_none: the exit code alone.
    {"clear_exit_1", clear_psyche, failed,
     "assertion `left == right` failed: exit code mismatch for clear_psyche_none\n"
     "  left: 1\n right: 0"},
    {"clear_killed", clear_psyche, failed,
     "assertion `left == right` failed: exit code mismatch for clear_psyche_none\n"
     "  left: " DIED "\n right: 0"},
    {"clear_noisy", clear_psyche, passed, ""},

    // fork_no_context_exits_1: exit 1 before the text, so a right text with a wrong code fails.
    {"fork_exit_0", fork_no_context, failed,
     "assertion `left == right` failed\n  left: 0\n right: 1"},
    {"fork_exit_2", fork_no_context, failed,
     "assertion `left == right` failed\n  left: 2\n right: 1"},
    {"fork_killed", fork_no_context, failed,
     "assertion `left == right` failed\n  left: " DIED "\n right: 1"},
    {"fork_hint_lower_case", fork_no_context, failed,
     "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: no_context:ghost-src\n"},
    {"fork_hint_on_stdout", fork_no_context, failed,
     "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: "},
    {"fork_hint_in_longer_text", fork_no_context, passed, ""},
    {"fork_hint_within_invalid_utf8", fork_no_context, passed, ""},
    {"fork_flood", fork_no_context, passed, ""},
    {"fork_slow_close", fork_no_context, passed, ""},

    // fork_invalid_src_id_rejected
    {"fork_exit_0", fork_invalid, failed,
     "assertion `left == right` failed\n  left: 0\n right: 1"},
    {"fork_killed", fork_invalid, failed,
     "assertion `left == right` failed\n  left: " DIED "\n right: 1"},
    {"fork_invalid_without_colon", fork_invalid, failed,
     "fork_invalid_src stderr should contain 'INVALID_SRC:', got: INVALID_SRC ../etc/passwd\n"},
    {"fork_invalid_lower_case", fork_invalid, failed,
     "fork_invalid_src stderr should contain 'INVALID_SRC:', got: invalid_src:../etc/passwd\n"},

    // pick_spec_zero_agents_emits_prompt_new: exit check with stderr, the "invalid JSON" form.
    {"zero_exit_1", zero_agents, failed,
     "assertion `left == right` failed: pick-spec should exit 0; stderr=boom\n\n"
     "  left: 1\n right: 0"},
    {"zero_killed", zero_agents, failed,
     "assertion `left == right` failed: pick-spec should exit 0; stderr=dying\n\n"
     "  left: " DIED "\n right: 0"},
    {"zero_not_json", zero_agents, failed,
     "invalid JSON: syntax error while parsing value - invalid literal; last read: 'no' "
     "at line 1 column 2 \u2014 stdout: not json\n"},
    {"zero_empty_output", zero_agents, failed,
     "invalid JSON: syntax error while parsing value - unexpected end of input; expected '[', "
     "'{', or a literal at line 1 column 1 \u2014 stdout: "},
    {"zero_two_documents", zero_agents, failed,
     "invalid JSON: syntax error while parsing value - unexpected '{'; expected end of input "
     "at line 2 column 1 \u2014 stdout: {\"kind\":\"prompt-new\"}\n{\"kind\":\"prompt-new\"}\n"},
    {"zero_invalid_utf8_outside_string", zero_agents, failed,
     "invalid JSON: syntax error while parsing object key - invalid literal; last read: "
     "'\"prompt-new\",\uFFFD'; expected string literal at line 1 column 22 \u2014 stdout: "
     "{\"kind\":\"prompt-new\",\uFFFD}\n"},
    {"zero_kind_number", zero_agents, failed,
     "assertion `left == right` failed\n  left: Number(1)\n right: \"prompt-new\""},
    {"zero_kind_null", zero_agents, failed,
     "assertion `left == right` failed\n  left: Null\n right: \"prompt-new\""},
    {"zero_options_object", zero_agents, failed, "options array"},
    {"zero_options_missing", zero_agents, failed, "options array"},
    {"zero_four_starters", zero_agents, failed,
     "assertion `left == right` failed: prompt-new surfaces top-3 starters\n  left: 4\n right: 3"},
    {"zero_first_starter_wrong", zero_agents, failed,
     "assertion `left == right` failed\n  left: String(\"feature-builder\")\n"
     " right: \"repo-bug-handler\""},
    {"zero_padded_with_invalid_utf8_in_string", zero_agents, passed, ""},

    // pick_spec_one_offline_agent_emits_auto: plain exit check, "valid JSON on auto".
    {"auto_exit_3", one_offline, failed,
     "assertion `left == right` failed\n  left: 3\n right: 0"},
    {"auto_killed", one_offline, failed,
     "assertion `left == right` failed\n  left: " DIED "\n right: 0"},
    {"auto_not_json", one_offline, failed,
     "valid JSON on auto: Error(\"syntax error while parsing value - invalid literal; "
     "last read: 'no'\", line: 1, column: 2)"},
    {"auto_kind_pick", one_offline, failed,
     "assertion `left == right` failed\n  left: String(\"pick\")\n right: \"auto\""},
    {"auto_id_null", one_offline, failed,
     "assertion `left == right` failed\n  left: Null\n right: \"dorvik\""},
    {"auto_id_missing", one_offline, failed,
     "assertion `left == right` failed\n  left: Null\n right: \"dorvik\""},
    {"auto_id_capitalised", one_offline, failed,
     "assertion `left == right` failed\n  left: String(\"Dorvik\")\n right: \"dorvik\""},
    {"auto_document_is_array", one_offline, failed,
     "assertion `left == right` failed\n  left: Null\n right: \"auto\""},
    {"auto_extra_keys", one_offline, passed, ""},

    // pick_spec_three_offline_agents_emits_pick_sorted_by_recency
    {"pick_exit_1", three_offline, failed,
     "assertion `left == right` failed\n  left: 1\n right: 0"},
    {"pick_truncated", three_offline, failed,
     "valid JSON on pick: Error(\"syntax error while parsing value - unexpected end of input; "
     "expected '[', '{', or a literal\", line: 1, column: 27)"},
    {"pick_kind_auto", three_offline, failed,
     "assertion `left == right` failed\n  left: String(\"auto\")\n right: \"pick\""},
    {"pick_options_text", three_offline, failed, "options array"},
    {"pick_two_options", three_offline, failed,
     "assertion `left == right` failed\n  left: 2\n right: 3"},
    {"pick_registry_order", three_offline, failed,
     "assertion `left == right` failed\n  left: String(\"ririzidu\")\n right: \"dorvik\""},
    {"pick_second_wrong", three_offline, failed,
     "assertion `left == right` failed\n  left: String(\"ririzidu\")\n right: \"zovidozi\""},
    {"pick_third_wrong", three_offline, failed,
     "assertion `left == right` failed\n  left: String(\"Ririzidu\")\n right: \"ririzidu\""},
    {"pick_fork_labels", three_offline, failed,
     "assertion `left == right` failed\n  left: String(\"Fork dorvik\")\n right: \"dorvik\""},
    {"pick_description_missing", three_offline, failed,
     "a value that had to be present was absent"},
    {"pick_description_number", three_offline, failed,
     "a value that had to be present was absent"},
    {"pick_description_without_ago", three_offline, failed,
     "description should end with ' ago': active 3 hours"},
    {"pick_description_upper_case_ago", three_offline, failed,
     "description should end with ' ago': 3 hours AGO"},
    {"pick_terse", three_offline, passed, ""},

    // pick_spec_all_online_agents_emits_all_live: exit check with stderr, messages on each check.
    {"all_live_exit_1", all_online, failed,
     "assertion `left == right` failed: pick-spec should exit 0; stderr=busy\n\n"
     "  left: 1\n right: 0"},
    {"all_live_single_quotes", all_online, failed,
     "valid JSON on all-live: Error(\"syntax error while parsing object key - invalid literal; "
     "last read: '{''; expected string literal\", line: 1, column: 2)"},
    {"all_live_kind_auto", all_online, failed,
     "assertion `left == right` failed: every known agent online \u2192 all-live\n"
     "  left: String(\"auto\")\n right: \"all-live\""},
    {"all_live_options_null", all_online, failed, "options array"},
    {"all_live_two_options", all_online, failed,
     "assertion `left == right` failed\n  left: 2\n right: 1"},
    {"all_live_bare_label", all_online, failed,
     "assertion `left == right` failed: D-08 prefix convention\n"
     "  left: String(\"dorvik\")\n right: \"Fork dorvik\""},
    {"all_live_description_missing", all_online, failed,
     "a value that had to be present was absent"},
    {"all_live_description_wrong", all_online, failed, "description: online (pid 42)"},
    {"all_live_body_addendum_null", all_online, failed, "D-06: no body_addendum"},
    {"all_live_body_addendum_text", all_online, failed, "D-06: no body_addendum"},
    {"all_live_addendum_on_option", all_online, passed, ""},

    // pick_spec_resolve_invalid_id_returns_error: the document comes back compact, keys in order.
    {"resolve_exit_2", resolve, failed,
     "assertion `left == right` failed\n  left: 2\n right: 0"},
    {"resolve_not_json", resolve, failed,
     "valid JSON on resolve: Error(\"syntax error while parsing value - invalid literal; "
     "last read: 'r'\", line: 1, column: 1)"},
    {"resolve_kind_error", resolve, failed,
     "assertion `left == right` failed\n  left: String(\"error\")\n right: \"resolve\""},
    {"resolve_error_null", resolve, failed,
     "invalid id should set error field; got "
     "{\"kind\":\"resolve\",\"id\":\"../etc/passwd\",\"error\":null}"},
    {"resolve_error_number", resolve, failed,
     "invalid id should set error field; got "
     "{\"zeta\":1,\"kind\":\"resolve\",\"alpha\":[1,2],\"error\":7}"},
    {"resolve_error_missing", resolve, failed,
     "invalid id should set error field; got {\"kind\":\"resolve\",\"id\":\"../etc/passwd\"}"},
    {"resolve_error_empty", resolve, passed, ""},
};
// clang-format on

std::string describe_run(const GoldenRun& run) {
    // A run that ended by a signal has no status, and the text says so instead of showing a number
    // that could be taken for an exit code.
    return fmt::format("golden_live status {}\n--- stdout ---\n{}--- stderr ---\n{}",
                       run.status ? std::to_string(*run.status) : "none (signal)", run.report,
                       run.errors);
}

// Builds the line golden_live prints for a finished test, such as `test golden_list_empty ... ok`.
// The newline at the end makes the search match the complete verdict.
std::string result_line(std::string_view test, int status) {
    return fmt::format("test {} ... {}\n", test, status == passed ? "ok" : "FAILED");
}

// Both fault tables instantiate this one fixture, so single and double faults go through the same
// checks.
class FaultyTool : public TestWithParam<FaultRow> {};

// A row passes through four checks: the exit status, the verdict line, the message or the lack of
// a failures section, and the emptied temporary directory. They are all EXPECTs, so one failing
// row shows every difference at once.
TEST_P(FaultyTool, GoldenLiveReportsTheFaultExactly) {
    const FaultRow& row = GetParam();
    const ScratchDir scratch;
    // `--exact` keeps other tests whose names contain this one out of the run. Without it, the
    // exit status could come from a different test than the row's.
    const GoldenRun run =
        run_golden_live(scratch, SELFTEST_FAULTY_QUORL, {{"FAULTY_MODE", std::string(row.mode)}},
                        {"--exact", std::string(row.test), "--test-threads", "1"});

    // An absent status compares unequal to either value, so golden_live dying by a signal fails
    // this check for passing and failing rows alike.
    EXPECT_EQ(run.status, row.status) << describe_run(run);
    // Also proves that the test ran at all: a name that selected nothing would leave no such line.
    EXPECT_NE(run.report.find(result_line(row.test, row.status)), std::string::npos)
        << describe_run(run);
    if (row.status == failed) {
        // The result is an optional, so a block that is absent or has another shape counts as a
        // mismatch and not as an empty message.
        EXPECT_EQ(failure_message(run.report, row.test), std::string(row.message))
            << describe_run(run);
    } else {
        EXPECT_EQ(run.report.find("failures:"), std::string::npos) << describe_run(run);
    }
    // Holds for failing rows too, including those whose tool is killed: a failed check must not
    // keep the sandbox home from being removed.
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{})
        << "left behind in the temporary directory";
}

// A test's name without its area ("golden_", "fork_", "pick_spec_"), so that a golden_live test's
// full name, as a CTest filter, still selects that test alone.
std::string_view scenario_of(std::string_view test) {
    // At most one prefix is taken off: `fork_no_context_exits_1` becomes `no_context_exits_1`, and
    // `pick_spec_zero_agents_emits_prompt_new` becomes `zero_agents_emits_prompt_new`.
    for (const std::string_view area : {"golden_", "fork_", "pick_spec_"}) {
        if (test.starts_with(area)) {
            // The result points into the caller's characters. That holds here because the rows'
            // names are views of string literals, which live as long as the program.
            return test.substr(area.size());
        }
    }
    return test;
}

// A fault's name says which mode met which test; a mode may be tried on several tests.
std::string fault_name(const TestParamInfo<FaultRow>& row_info) {
    // GoogleTest requires distinct names within one instantiation. `fork_exit_0` appears with two
    // tests, so the mode alone would clash; with the test added the names are
    // `fork_exit_0_on_no_context_exits_1` and `fork_exit_0_on_invalid_src_id_rejected`.
    return fmt::format("{}_on_{}", row_info.param.mode, scenario_of(row_info.param.test));
}

// The prefix must differ from that of the second instantiation below, because both belong to the
// same fixture.
INSTANTIATE_TEST_SUITE_P(Faults, FaultyTool, ValuesIn(fault_rows), fault_name);

// Tools wrong in two ways at once: the message shows which check came first, so a test whose
// checks ran in another order would report the other fault. (A wrong output with a missing hint
// is list_hint_on_stdout above.)
// clang-format off
const FaultRow double_fault_rows[] = {
    {"list_exit_3_stdout_ok", list_empty, failed,
     "assertion `left == right` failed: exit code mismatch for list_empty\n  left: 3\n right: 0"},
    {"psyches_exit_1_without_hint", list_psyches, failed,
     "assertion `left == right` failed: exit code mismatch for list_psyches_empty\n"
     "  left: 1\n right: 0"},
    {"unknown_exit_0_without_word_or_usage", unknown_cmd, failed,
     "assertion `left == right` failed: unknown subcommand should exit 2 (CLI11 error)\n"
     "  left: 0\n right: 2"},
    {"unknown_without_word_or_usage", unknown_cmd, failed,
     "unknown_cmd stderr should mention 'foobar', got: error: no such command\n"},
    {"pulse_exit_0_without_hint", pulse_wait, failed,
     "assertion `left == right` failed: exit code mismatch for pulse_wait_too_short\n"
     "  left: 0\n right: 1"},
    {"download_none_exit_0_without_hint", download_none, failed,
     "assertion `left == right` failed: exit code mismatch for psyche_download_none\n"
     "  left: 0\n right: 1"},
    {"download_exists_exit_1_on_stderr", download_exists, failed,
     "assertion `left == right` failed: exit code mismatch for psyche_download_exists\n"
     "  left: 1\n right: 0"},
    {"fork_exit_2_without_hint", fork_no_context, failed,
     "assertion `left == right` failed\n  left: 2\n right: 1"},
    {"fork_exit_2_without_hint", fork_invalid, failed,
     "assertion `left == right` failed\n  left: 2\n right: 1"},
    {"zero_four_starters_first_wrong", zero_agents, failed,
     "assertion `left == right` failed: prompt-new surfaces top-3 starters\n  left: 4\n right: 3"},
    {"all_live_two_options_bare_label", all_online, failed,
     "assertion `left == right` failed\n  left: 2\n right: 1"},
    {"all_live_bare_label_without_description", all_online, failed,
     "assertion `left == right` failed: D-08 prefix convention\n"
     "  left: String(\"dorvik\")\n right: \"Fork dorvik\""},
    {"all_live_description_wrong_with_addendum", all_online, failed,
     "description: online (pid 42)"},
    {"resolve_kind_error_error_null", resolve, failed,
     "assertion `left == right` failed\n  left: String(\"error\")\n right: \"resolve\""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(DoubleFaults, FaultyTool, ValuesIn(double_fault_rows), fault_name);

// A tool that cannot be started fails every test at its run, with the test's context message.
struct UnstartableRow {
    // Stands in for the tool's location in the generated test name, where slashes and braces are
    // not allowed. Two rows may share a label as long as their tests differ.
    std::string_view label;
    std::string_view quorl_binary;  // "{scratch}/..." names a file inside the scratch directory
    // Selects the message to look at, not what is run: each row runs the whole set of tests.
    std::string_view test;
    // May hold the same `{scratch}` placeholder, at most once, which is replaced by the real
    // directory before the comparison.
    std::string_view message;
};

// Needed apart from the FaultRow overload because GoogleTest picks the printer by the parameter's
// type.
void PrintTo(const UnstartableRow& row, std::ostream* out) {
    *out << row.label << " on " << row.test;
}

// A file that is not a program: refused for its mode on POSIX, for its format on Windows.
#ifdef _WIN32
#define NOT_A_PROGRAM "os error 8 (executable format error): Exec format error"
#else
// A literal like DIED, so that it can be joined to the message in front of it within a constant
// row.
#define NOT_A_PROGRAM "os error 13 (permission denied): Permission denied"
#endif

// clang-format off
const UnstartableRow unstartable_rows[] = {
    {"empty", "", list_empty,
     "failed to run live.sh list: could not start the tool, its path is empty: os error 2 (not "
     "found): No such file or directory"},
    {"empty", "", resolve,
     "pick-spec --resolve failed: could not start the tool, its path is empty: os error 2 (not "
     "found): No such file or directory"},
    {"missing", "{scratch}/no-such-quorl", fork_invalid,
     "fork: could not start {scratch}/no-such-quorl: os error 2 (not found): No such file or "
     "directory"},
    {"missing", "{scratch}/no-such-quorl", unknown_cmd,
     "failed to run quorl live foobar: could not start {scratch}/no-such-quorl: os error 2 (not "
     "found): No such file or directory"},
    {"not_executable", "{scratch}/plain-file", download_exists,
     "psyche-download failed: could not start {scratch}/plain-file: " NOT_A_PROGRAM},
    {"not_executable", "{scratch}/plain-file", zero_agents,
     "pick-spec failed: could not start {scratch}/plain-file: " NOT_A_PROGRAM},
};
// clang-format on

class UnstartableTool : public TestWithParam<UnstartableRow> {};

// Runs without `--exact`, so that every test meets the unusable tool, on four threads. The totals
// cover all of them, while the row's message is checked for its one test.
TEST_P(UnstartableTool, EveryTestFailsWithItsContextMessage) {
    const UnstartableRow& row = GetParam();
    const ScratchDir scratch;
    std::string binary(row.quorl_binary);
    // The directory exists only once ScratchDir has made it, so the table cannot name it.
    // `{scratch}/no-such-quorl` turns into that file under scratch.cwd(); the empty location has
    // no placeholder and goes through as it is.
    if (binary.starts_with("{scratch}")) {
        binary.replace(0, std::string_view("{scratch}").size(),
                       platform::path_to_utf8(scratch.cwd()));
    }
    // Creates the file for the not_executable rows alone; the location of the missing rows must
    // stay absent. A file made by a stream gets no execute permission on POSIX, so it is refused
    // there in spite of its script heading.
    if (binary.ends_with("plain-file")) {
        std::ofstream(binary) << "#!/bin/sh\nexit 0\n";
    }
    const GoldenRun run = run_golden_live(scratch, binary, {}, {"--test-threads", "4"});

    EXPECT_EQ(run.status, failed) << describe_run(run);
    // The count is asked of golden_live instead of written down, because scenario files in its
    // default directory add to the built-in tests.
    EXPECT_NE(run.report.find(
                  fmt::format("test result: FAILED. 0 passed; {} failed;", listed_test_count())),
              std::string::npos)
        << describe_run(run);
    std::string message(row.message);
    // Rows with an empty location carry no placeholder, and their message is compared unchanged.
    if (const auto at = message.find("{scratch}"); at != std::string::npos) {
        message.replace(at, std::string_view("{scratch}").size(),
                        platform::path_to_utf8(scratch.cwd()));
    }
    EXPECT_EQ(failure_message(run.report, row.test), message) << describe_run(run);
    // A home set up for a tool that then fails to start has to be removed as well.
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{})
        << "left behind in the temporary directory";
}

// A separate naming function is needed because fault_name takes the other row type.
INSTANTIATE_TEST_SUITE_P(Tools, UnstartableTool, ValuesIn(unstartable_rows),
                         [](const TestParamInfo<UnstartableRow>& row_info) {
                             // Gives names such as `empty_on_list_empty` and
                             // `missing_on_unknown_cmd`.
                             return fmt::format("{}_on_{}", row_info.param.label,
                                                scenario_of(row_info.param.test));
                         });

// What one run of the recording tool received.
struct Invocation {
    // The arguments without the program's own name, each followed by a newline: `quorl live list`
    // is held as `live` and `list` on two lines.
    std::string argv;
    // The transparent comparison lets find() take a string_view directly. Variables and other
    // recorded facts share this one map, each under its file's name, such as `HOME`, `cwd` or
    // `stdin`.
    std::map<std::string, std::string, std::less<>> items;  // file name to its bytes
};

// A file that cannot be opened gives an empty string. Callers that must tell the two apart look
// for the key in the map instead.
std::string read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The dump holds one directory per tool run, with one file per recorded item. The result follows
// the sorted directory names, so a caller should not take it for the order in which the tools ran.
std::vector<Invocation> read_invocations(const fs::path& dump) {
    std::vector<Invocation> invocations;
    for (const std::string& run : entries_of(dump)) {
        Invocation invocation;
        for (const std::string& item : entries_of(dump / run)) {
            invocation.items[item] = read_bytes(dump / run / item);
        }
        // operator[] adds an empty entry when no argv was recorded. Such a run then shows up as a
        // wrong argument list and does not end the test here.
        invocation.argv = invocation.items["argv"];
        invocations.push_back(std::move(invocation));
    }
    return invocations;
}

// Doubled braces stand for single ones, so for `/x/quorl` the result is
// `{"env":{"QUORL":"/x/quorl","LIVE":"/x/quorl live"},"hooks":{}}`. The location is put in without
// escaping, so a caller must pass it with forward slashes.
std::string host_settings(std::string_view tool) {
    return fmt::format(R"({{"env":{{"QUORL":"{0}","LIVE":"{0} live"}},"hooks":{{}}}})", tool);
}

// Accepts `.tmp` plus six ASCII letters or digits, such as `.tmpAb3xYz`. The length is tested
// first, so that stepping four characters in stays within the name.
bool is_sandbox_name(std::string_view name) {
    return name.size() == 10 && name.starts_with(".tmp") &&
           std::all_of(name.begin() + 4, name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// Checks one recorded run: its own sandbox home in the private TMPDIR, the family home inside
// it, the working directory, empty standard input and the host settings bytes.
void expect_sandboxed(const Invocation& run, const ScratchDir& scratch, std::string_view tool) {
    // Called in a loop over runs, so the arguments are added to each failure to show which run it
    // concerns.
    SCOPED_TRACE(run.argv);
    // Gives `<absent>` for an item that was not recorded. With an empty string instead, the checks
    // that expect empty content would pass without any evidence.
    const auto item = [&run](std::string_view name) {
        const auto it = run.items.find(name);
        return it == run.items.end() ? std::string("<absent>") : it->second;
    };
    const fs::path home = item("HOME");
    // The home must lie directly in the private temporary directory, which shows that the child
    // used the TMPDIR it was given and not the machine's own.
    EXPECT_EQ(home.parent_path(), scratch.tmp());
    EXPECT_TRUE(is_sandbox_name(platform::path_to_utf8(home.filename()))) << home;
    EXPECT_EQ(item("USERPROFILE"), platform::path_to_utf8(home));
    EXPECT_EQ(item("KESH_HOME"), platform::path_to_utf8(home / ".kesh"));
    // Fork and pick-spec runs start in the `repo` directory of their home, the others in
    // golden_live's own working directory. The newline after the word makes the prefix match the
    // whole argument, and `pick-spec --resolve` is covered too.
    const bool in_repo =
        run.argv.starts_with("live\nfork\n") || run.argv.starts_with("live\npick-spec\n");
    EXPECT_EQ(item("cwd"), in_repo ? platform::path_to_utf8(home / "repo")
                                   : platform::path_to_utf8(scratch.cwd()));
    // Passes only when the item was recorded and is empty, since an absent one reads as
    // `<absent>`.
    EXPECT_EQ(item("stdin"), "");
    // Compared byte for byte, so the order of the keys and the lack of spaces are part of the
    // check.
    EXPECT_EQ(item("settings"), host_settings(tool));
#ifdef _WIN32
    // Handles hold no numbers to count: no file may be open in the tool, such as the run log.
    EXPECT_EQ(item("open"), "") << "the tool got more than its standard streams";
#else
    // The whole list is compared, trailing space included, so a further inherited descriptor, such
    // as that of the run log, would change the text.
    EXPECT_EQ(item("open"), "0 1 2 3 ") << "the tool got more than its standard streams";
#endif
}

// Four threads run the tools side by side, so homes that were shared or removed too early would
// show in the records. The log file adds a handle that an overlapping start could pass on.
TEST(Sandbox, ParallelRunGivesEveryToolRunItsOwnHome) {
    const ScratchDir scratch;
    // With a run log open for writing, which no tool may inherit.
    std::vector<std::string> args = built_in_tests_only();
    // The log goes into the working directory and not the temporary one, which has to be empty at
    // the end.
    args.insert(args.end(), {"--test-threads", "4", "--logfile",
                             platform::path_to_utf8(scratch.cwd() / "log")});
    const GoldenRun run =
        run_golden_live(scratch, SELFTEST_FAULTY_QUORL, {{"FAULTY_MODE", "record"}}, args);
    // An ASSERT, because after a failed run the records would be incomplete and the checks below
    // would only add noise.
    ASSERT_EQ(run.status, passed) << describe_run(run);
    // The argument list starts with `--exact`, so the number of tests is one less than its size.
    EXPECT_NE(run.report.find(fmt::format("test result: ok. {} passed; 0 failed;",
                                          built_in_tests_only().size() - 1)),
              std::string::npos)
        << describe_run(run);

    const std::vector<Invocation> invocations = read_invocations(scratch.dump());
    // A multiset, because some argument lists occur more than once: plain pick-spec four times and
    // psyche-download twice. A set would hide a run that was lost or repeated.
    std::multiset<std::string> argvs;
    // A set on purpose: two runs with the same home collapse into one entry and make the count
    // below too small.
    std::set<std::string> homes;
    for (const Invocation& invocation : invocations) {
        expect_sandboxed(invocation, scratch, SELFTEST_FAULTY_QUORL);
        argvs.insert(invocation.argv);
        // at() would throw for a run that recorded no HOME; the empty string keeps the loop going,
        // and expect_sandboxed has already reported that run.
        homes.insert(invocation.items.contains("HOME") ? invocation.items.at("HOME") : "");
    }
    // With four threads the order of the runs is not fixed, so only the contents are compared:
    // fourteen entries, one for each tool run.
    const std::multiset<std::string> expected_argvs = {
        "live\nlist\n",
        "live\nlist-psyches\n",
        "live\nfoobar\n",
        "live\npulse-wait\n10\n",
        "live\npsyche-download\ntestid\n",
        "live\npsyche-download\ntestid\n",
        "live\nclear-psyche\ntestid\n",
        "live\nfork\nghost-src\nghost-new\n",
        "live\nfork\n../etc/passwd\nsafe-new\n",
        "live\npick-spec\n",
        "live\npick-spec\n",
        "live\npick-spec\n",
        "live\npick-spec\n",
        "live\npick-spec\n--resolve\n../etc/passwd\n",
    };
    EXPECT_EQ(argvs, expected_argvs);
    // As many homes as there are argument lists above; a test added to the built-in ones changes
    // both.
    EXPECT_EQ(homes.size(), 14U) << "sandbox homes were shared";
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{})
        << "left behind in the temporary directory";
}

// The settings carry the location with forward slashes; the tool is still started from the
// location as given, backslash and all. (A backslash is part of a file's name on POSIX and
// separates the names on Windows.)
TEST(Sandbox, BackslashesInTheToolLocationBecomeSlashesInTheSettingsOnly) {
    const ScratchDir scratch;
#ifdef _WIN32
    const std::string tool = platform::path_to_utf8(scratch.cwd()) + "\\bin\\quorl.exe";
    fs::create_directory(scratch.cwd() / "bin");
    // The tool is copied under the new location here, while the POSIX branch needs no more than a
    // link to it.
    fs::copy_file(platform::path_from_utf8(SELFTEST_FAULTY_QUORL), tool);
#else
    // On POSIX this is one file called `bin\quorl` directly in the working directory, so no `bin`
    // directory is made.
    const std::string tool = platform::path_to_utf8(scratch.cwd()) + "/bin\\quorl";
    fs::create_symlink(platform::path_from_utf8(SELFTEST_FAULTY_QUORL), tool);
#endif
    std::string settings_location = tool;
    // On POSIX `bin\quorl` becomes `bin/quorl`, a path at which nothing exists. A run that still
    // passes therefore shows that the tool was started from the location as given.
    std::replace(settings_location.begin(), settings_location.end(), '\\', '/');
    const GoldenRun run =
        run_golden_live(scratch, tool, {{"FAULTY_MODE", "record"}},
                        {"--exact", std::string(clear_psyche), "--test-threads", "1"});
    ASSERT_EQ(run.status, passed) << describe_run(run);

    const std::vector<Invocation> invocations = read_invocations(scratch.dump());
    // An ASSERT, since the next line takes the first element and would read past the end of an
    // empty list.
    ASSERT_EQ(invocations.size(), 1U);
    // Takes the slashed form, because the settings are the one place where the location is
    // expected to be changed.
    expect_sandboxed(invocations[0], scratch, settings_location);
    EXPECT_EQ(entries_of(scratch.tmp()), std::vector<std::string>{})
        << "left behind in the temporary directory";
}

// golden_live replaces only HOME, USERPROFILE and KESH_HOME for the tool: variables whose names
// begin like those (or that those begin like) reach it unchanged.
TEST(Sandbox, LookAlikeVariablesReachTheToolUnchanged) {
    const ScratchDir scratch;
    // `HOM` is a beginning of HOME, and the others continue one of the three replaced names.
    // Matching by prefix in either direction would change or drop one of them.
    const EnvVars look_alikes = {{"HOM", "hom"},
                                 {"HOMEX", "homex"},
                                 {"HOME_", "home underscore"},
                                 {"USERPROFILE2", "profile two"},
                                 {"KESH_HOME_EXTRA", "extra"}};
    // A copy, so that FAULTY_MODE is handed to the child without becoming one of the variables
    // checked in the loop below.
    EnvVars env = look_alikes;
    env.emplace_back("FAULTY_MODE", "record");
    const GoldenRun run = run_golden_live(scratch, SELFTEST_FAULTY_QUORL, env,
                                          {"--exact", std::string(clear_psyche)});
    ASSERT_EQ(run.status, passed) << describe_run(run);

    const std::vector<Invocation> invocations = read_invocations(scratch.dump());
    ASSERT_EQ(invocations.size(), 1U);
    expect_sandboxed(invocations[0], scratch, SELFTEST_FAULTY_QUORL);
    // Each variable is recorded under its own name. One that was dropped reads as `<absent>` and
    // so differs from every expected value.
    for (const auto& [name, value] : look_alikes) {
        const auto found = invocations[0].items.find(name);
        EXPECT_EQ(found == invocations[0].items.end() ? "<absent>" : found->second, value) << name;
    }
}

// The reader of the report itself: a wrong extraction would make every row above meaningless.
TEST(FailureMessage, TakesTheMessageBetweenTheLocationAndTheNote) {
    // The result lines name b before a, while the blocks come the other way round, so the message
    // must be found by its heading. Block a holds a blank line and ends with the note; block b has
    // no note and is followed by the closing list of failures.
    const std::string report =
        "\nrunning 2 tests\ntest b ... FAILED\ntest a ... FAILED\n\nfailures:\n\n"
        "---- a stdout ----\n\nthread 'a' (7) panicked at tests\\golden_live.cpp:1:2:\n"
        "first line\n\nafter a blank line\n\n"
        "note: run with `GOLDEN_BACKTRACE=1` environment variable to display a backtrace\n\n"
        "---- b stdout ----\n\nthread 'b' (8) panicked at tests\\golden_live.cpp:3:4:\n"
        "got: x\n\n\n\nfailures:\n    a\n    b\n\ntest result: FAILED. 0 passed; 2 failed; "
        "0 ignored; 0 measured; 0 filtered out; finished in 0.01s\n\n";
    // The blank line inside the message stays, and so does one newline at its end; the empty line
    // before the note and the note itself are dropped.
    EXPECT_EQ(failure_message(report, "a"), "first line\n\nafter a blank line\n");
    // Of the four newlines after `got: x` one remains. Cutting them all would break the rows whose
    // message ends with the newline of the tool's output.
    EXPECT_EQ(failure_message(report, "b"), "got: x\n");
    // No block for the test gives no value, which differs from a failure with an empty message.
    EXPECT_EQ(failure_message(report, "c"), std::nullopt);
}

}  // namespace
}  // namespace golden
