// Unit tests of golden_live's registry and test bodies: the registry against its source and the
// scenario list, and the bodies run in-process against a stand-in tool (stub_quorl.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "failure_capture.hpp"
#include "golden_live.hpp"
#include "locations.hpp"
#include "platform/thread.hpp"
#include "scoped_env.hpp"
#include "scratch_files.hpp"
#include "stub_tool.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

TEST(Registry, HoldsTheFourteenTestsSortedByName) {
    const runner::Registry tests = registry();
    // This is an assertion that stops the test, because front() and back() on an empty registry
    // would be undefined.
    ASSERT_EQ(tests.size(), 14u);
    EXPECT_EQ(tests.front().name, "fork_invalid_src_id_rejected");
    EXPECT_EQ(tests.back().name, "pick_spec_zero_agents_emits_prompt_new");
    // Strict less-than rules out two tests with the same name as well as a wrong order.
    for (std::size_t i = 1; i < tests.size(); ++i) {
        EXPECT_LT(tests[i - 1].name, tests[i].name);
    }
    for (const runner::TestEntry& entry : tests) {
        SCOPED_TRACE(std::string(entry.name));
        EXPECT_FALSE(entry.ignore);
        EXPECT_FALSE(entry.ignore_message.has_value());
        // The path is compared as text, backslash included, on whatever system the test runs. Code
        // that opens the file has to convert the separator first.
        EXPECT_EQ(entry.source_path, "tests\\golden_live.cpp");
        EXPECT_EQ(entry.kind, runner::TestKind::integration);
        EXPECT_EQ(entry.expected_failure.mode, runner::ExpectedFailure::Mode::none);
        EXPECT_FALSE(entry.compile_fail);
        EXPECT_FALSE(entry.no_run);
        // Other tests here call the body directly, so it must hold something callable.
        EXPECT_TRUE(static_cast<bool>(entry.body));
        EXPECT_FALSE(entry.is_benchmark());
    }
}

// The list that tells a golden file no test reads: it names the files the project ships, and
// each belongs to the test named after it.
TEST(Registry, GoldenFilesReadAreThoseShippedEachOfItsTest) {
    std::vector<fs::path> shipped;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(project_root() / "tests/golden/live")) {
        // extension() gives the last suffix alone, so a name ending in ".stdout.pending" is left
        // out too.
        if (entry.path().extension() != ".pending") {
            shipped.push_back(entry.path().filename());
        }
    }
    // Directory iteration has no defined order, so both lists are sorted before they are compared.
    // They stay vectors, so a file named twice on the reading side is a mismatch and not silently
    // merged.
    std::sort(shipped.begin(), shipped.end());
    std::vector<fs::path> read;
    for (const fs::path& file : golden_files_read()) {
        read.push_back(file.filename());
        // stem() drops the extension, so psyche_download_exists.exitcode leads to the test
        // golden_psyche_download_exists.
        const std::string test = "golden_" + file.stem().string();
        const runner::Registry tests = registry();
        EXPECT_TRUE(std::any_of(tests.begin(), tests.end(), [&test](const runner::TestEntry& e) {
            return e.name == test;
        })) << file;
    }
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, shipped);
}

TEST(Registry, SpansPointAtEachDeclaredName) {
    std::istringstream source(read_all(project_root() / "tests" / "golden_live.cpp"));
    std::vector<std::string> lines;
    // The vector counts from 0 while spans count lines from 1, hence the "- 1" at each lookup
    // below.
    for (std::string line; std::getline(source, line);) {
        lines.push_back(line);
    }
    for (const runner::TestEntry& entry : registry()) {
        SCOPED_TRACE(std::string(entry.name));
        // Both bounds must hold before the line is looked up: a start_line of 0 would wrap round
        // to a huge index.
        ASSERT_GE(entry.start_line, 1u);
        ASSERT_LE(entry.start_line, lines.size());
        EXPECT_EQ(entry.end_line, entry.start_line);
        // Columns count from 1 and end_col is one past the name. "RUNNER_TEST(" has 12 characters,
        // so fork_no_context_exits_1, with 23, starts at column 13 and ends at column 36.
        EXPECT_EQ(entry.end_col, entry.start_col + entry.name.size());
        const std::string& line = lines[entry.start_line - 1];
        // A start_col of 0 would wrap in the subtraction below, and substr throws when its start
        // lies past the end of the line.
        ASSERT_GE(entry.start_col, 1u);
        ASSERT_LE(entry.end_col - 1, line.size());
        EXPECT_EQ(line.substr(entry.start_col - 1, entry.end_col - entry.start_col), entry.name);
        // The span is the definition itself, not a mention of the name.
        EXPECT_EQ(line.substr(0, entry.start_col - 1), "RUNNER_TEST(");
        // The whole rest of the line is compared, so a trailing comment or a carriage return after
        // the brace would fail here.
        EXPECT_EQ(line.substr(entry.end_col - 1), ") {");
    }
}

// One line of tests/golden_live_scenarios.txt.
struct Scenario {
    // The full registry name. The golden field holds the same name without its "golden_" prefix.
    std::string test;
    std::string golden;  // "-": none
    // True for the word "stdout" in the third field, false for any other word.
    bool stdout_golden = false;
    std::string cwd;  // "inherit" or "repo"
    // Empty when the field is "-".
    std::vector<std::string> fixtures;
    std::string args;  // as the tool sees them, "live" first
};

std::vector<Scenario> read_scenarios() {
    std::istringstream file(read_all(project_root() / "tests" / "golden_live_scenarios.txt"));
    std::vector<Scenario> scenarios;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream fields(line);
        Scenario scenario;
        std::string stdout_field;
        std::string fixtures;
        // Fields are split at runs of blanks, so columns may be aligned freely. A field with
        // nothing to say still needs its placeholder, or the later ones move up by one place.
        fields >> scenario.test >> scenario.golden >> stdout_field >> scenario.cwd >> fixtures;
        scenario.stdout_golden = stdout_field == "stdout";
        // For "one_agent,session" the comma is at 9, which gives "one_agent" and at = 10; the next
        // search finds none, so the end, 17, is used, giving "session" and at = 18, which ends the
        // loop. Because of the "<=", a trailing comma yields an empty name, which expected_sandbox
        // reports as unknown.
        for (std::size_t at = 0; fixtures != "-" && at <= fixtures.size();) {
            const std::size_t comma = std::min(fixtures.find(',', at), fixtures.size());
            scenario.fixtures.push_back(fixtures.substr(at, comma - at));
            at = comma + 1;
        }
        scenario.args = "live";
        // What remains are the tool's arguments, joined by single blanks. An argument that itself
        // contains a blank cannot be told apart from two.
        for (std::string arg; fields >> arg;) {
            scenario.args += " " + arg;
        }
        scenarios.push_back(std::move(scenario));
    }
    return scenarios;
}

// What a test's tool run should find: the files its fixtures leave in the sandbox home (beside
// the host settings) and the number of agents in the registry.
std::string expected_sandbox(const Scenario& scenario) {
    std::vector<std::string> files;
    std::string agents;
    for (const std::string& fixture : scenario.fixtures) {
        if (fixture == "context") {
            files.push_back("./.kesh/psyches/tracked/agents/testid/live_context.md");
        } else if (fixture == "one_agent" || fixture == "three_agents") {
            // Both fixtures write the same file, so the agent count is what distinguishes them in
            // the text.
            files.push_back("./repo/.claude/LIVE_AGENT_IDS.json");
            agents = fixture == "one_agent" ? "agents 1\n" : "agents 3\n";
        } else if (fixture == "session") {
            files.push_back("./.kesh/quorlery/dorvik/info.json");
            files.push_back("./.kesh/quorlery/dorvik/ready");
        } else {
            // This records a failure without stopping, so the comparison in the caller still runs
            // and shows what the tool found.
            ADD_FAILURE() << "unknown fixture " << fixture;
        }
    }
    // The texts are compared whole and found_sandbox does not sort, so this order has to agree
    // with the one in which entries() lists the files.
    std::sort(files.begin(), files.end());
    std::string text;
    for (const std::string& file : files) {
        text += file + "\n";
    }
    // Without a registry fixture the agents line is missing altogether, not "agents 0".
    // found_sandbox likewise adds it only when the file is there.
    return text + agents;
}

// The same facts as the tool found them, in the same form.
std::string found_sandbox(const Seen& seen) {
    std::string text = seen.args() + "\n" + seen.cwd() + "\n";
    for (const std::string& name : seen.entries()) {
        // The test is whether file() returned a value, not whether the text is non-empty, so the
        // empty "ready" marker is listed too.
        if (seen.file(name) && name != "./.claude/settings.json") {
            text += name + "\n";
        }
    }
    if (const auto registry = seen.file("./repo/.claude/LIVE_AGENT_IDS.json")) {
        std::size_t agents = 0;
        // Each search starts one character after the last match, until none is left. The closing
        // quote in the pattern keeps the "ids" key from being counted, so the single-agent
        // registry gives 1.
        for (std::size_t at = 0; (at = registry->find("\"id\":", at)) != std::string::npos; ++at) {
            ++agents;
        }
        text += "agents " + std::to_string(agents) + "\n";
    }
    return text;
}

// The scenario list that the tools around golden_live read is the registry, line for line: each
// body runs the arguments, working directory and fixtures its line says, and each golden name
// has its files.
TEST(Registry, ScenarioListMatchesWhatEachTestRuns) {
    const std::vector<Scenario> scenarios = read_scenarios();
    const runner::Registry tests = registry();
    // The loop below uses one index for both lists, so a difference in length must stop the test
    // here.
    ASSERT_EQ(scenarios.size(), tests.size());
    // The directory is declared first and so destroyed last, after the stub and the changed
    // variable that refer to it.
    const TempRoot root;
    const ScopedEnv tmp(kTempVariable, root.path().string());
    const StubTool tool(root.path() / "stub");
    // Directories are compared as text, so symbolic links in this process's own directory are
    // resolved first.
    const std::string inherited = fs::canonical(fs::current_path()).string();
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const Scenario& scenario = scenarios[i];
        SCOPED_TRACE(scenario.test);
        ASSERT_EQ(tests[i].name, scenario.test);
        // What the tool was given is of interest here, not its answer, so the same reply serves
        // every body.
        tool.reply({.exit_code = 97});
        // Each body fails at its exit check, or at a golden file not recorded yet.
        EXPECT_TRUE(failure_of([&] { tests[i].body(); }).has_value());
        const std::string cwd = scenario.cwd == "repo" ? "repo" : inherited;
        // For the test fork_invalid_src_id_rejected, which has no files to list, both sides read
        // "live fork ../etc/passwd safe-new" and then "repo", each on its own line.
        EXPECT_EQ(found_sandbox(tool.seen()),
                  scenario.args + "\n" + cwd + "\n" + expected_sandbox(scenario));
        if (scenario.golden != "-") {
            EXPECT_EQ("golden_" + scenario.golden, scenario.test);
            EXPECT_TRUE(fs::exists(golden_dir() / (scenario.golden + ".exitcode")));
            // The comparison works both ways: a recorded output the list does not mention fails
            // just like a mentioned one that is not there.
            EXPECT_EQ(fs::exists(golden_dir() / (scenario.golden + ".stdout")),
                      scenario.stdout_golden);
        }
    }
}

// Runs the test bodies in-process against the stand-in tool, with the sandboxes in a private
// temporary directory so that none may be left behind.
class MisbehavingTool : public ::testing::Test {
  protected:
    // The stub's directory lies beside tmp_, not in it, so sandboxes_left() does not count it.
    // tmp_ must be initialized before the variable that is set from it.
    MisbehavingTool()
        : tmp_(root_.path() / "tmp"),
          tmpdir_env_(kTempVariable, make_dir(tmp_)),
          stub_(root_.path() / "stub") {}

    // TearDown runs before the members are destroyed, so tmp_ can still be listed.
    void TearDown() override { EXPECT_EQ(sandboxes_left(), 0u); }

    // A second call replaces the first: emplace destroys the old override before it builds the new
    // one, so two overrides never overlap.
    void use_tool_path(const std::string& path) { binary_env_.emplace("QUORL_BINARY", path); }

    std::size_t sandboxes_left() const {
        // Counts the direct entries of tmp_, so one sandbox counts as one however many files it
        // holds.
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(tmp_), fs::directory_iterator()));
    }

    // The order of the members matters. They are destroyed in reverse, so the variables and the
    // stub go before the directory they point into.
    TempRoot root_;
    fs::path tmp_;
    ScopedEnv tmpdir_env_;
    StubTool stub_;
    // Empty until use_tool_path is called. Being the last member, it is destroyed first, while
    // stub_ still exists.
    std::optional<ScopedEnv> binary_env_;
};

struct ToolCase {
    const char* title;
    const char* test;  // the golden_live test that runs against the reply
    Reply reply;
    std::optional<std::string> message;                // nothing when the body must pass
    std::function<void(const Seen&)> check = nullptr;  // what the tool must have been given
};

// The labels run from most to least recent: 3 hours, 1 day, 5 days. The registry file lists
// ririzidu first, so a tool that merely kept the file's order would give a different document.
const std::string kPickDoc =
    R"({"kind":"pick","options":[{"label":"dorvik","description":"3 hours ago"},)"
    R"({"label":"zovidozi","description":"1 day ago"},{"label":"ririzidu","description":"5 days ago"}]})";
// The delimiter j is needed because the text contains a parenthesis followed by a quote, after
// "pid 1", which would end a plain raw string.
const std::string kAllLiveDoc =
    R"j({"kind":"all-live","options":[{"label":"Fork dorvik","description":"live (pid 1)"}]})j";

// A document as the tool prints it, on a line of its own.
Reply prints(const std::string& document) {
    // The other fields keep their defaults, so the stub prints nothing on standard error and exits
    // with 0.
    return {.out = document + "\n"};
}

// Messages are compared whole, line breaks included; "left" is what the tool gave and "right" what
// the test wanted. A body stops at its first failed check, so the cases also fix the order of the
// checks.
TEST_F(MisbehavingTool, BodiesReportEachFaultExactly) {
    // Several cases differ from a passing one in a single point. A null error counts as not set
    // while an empty string counts as set. Standard error need not be valid UTF-8: the byte 0xff
    // appears in the message as one replacement character, and the search for the hint still works
    // around it.
    const std::vector<ToolCase> cases = {
        {"unknown command exits 0",
         "golden_unknown_cmd",
         {.err = "foobar Usage\n"},
         "assertion `left == right` failed: unknown subcommand should exit 2 (CLI11 error)\n"
         "  left: 0\n right: 2"},
        {"unknown command without the word",
         "golden_unknown_cmd",
         {.err = "error: unrecognized subcommand\n", .exit_code = 2},
         "unknown_cmd stderr should mention 'foobar', got: error: unrecognized subcommand\n"},
        {"unknown command with Usage only",
         "golden_unknown_cmd",
         {.err = "Usage: foobar\n", .exit_code = 2},
         std::nullopt},
        {"unknown command without usage",
         "golden_unknown_cmd",
         {.err = "no foobar\n", .exit_code = 2},
         "unknown_cmd stderr should contain usage info, got: no foobar\n"},
        {"fork hint on standard output",
         "fork_no_context_exits_1",
         {.out = "NO_CONTEXT:ghost-src\n", .exit_code = 1},
         "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: "},
        {"fork right text, wrong code",
         "fork_no_context_exits_1",
         {.err = "NO_CONTEXT:ghost-src\n", .exit_code = 2},
         "assertion `left == right` failed\n  left: 2\n right: 1"},
        {"fork hint in lower case",
         "fork_no_context_exits_1",
         {.err = "no_context:ghost-src\n", .exit_code = 1},
         "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: "
         "no_context:ghost-src\n"},
        {"fork tool killed",
         "fork_invalid_src_id_rejected",
         {.dies = true},
         "assertion `left == right` failed\n  left: " + std::to_string(kDiedExitCode) +
             "\n right: 1"},
        {"fork hint inside invalid UTF-8",
         "fork_invalid_src_id_rejected",
         {.err = "x\xffINVALID_SRC:\xfe\n", .exit_code = 1},
         std::nullopt},
        {"fork without the colon",
         "fork_invalid_src_id_rejected",
         {.err = "\xffINVALID_SRC\n", .exit_code = 1},
         "fork_invalid_src stderr should contain 'INVALID_SRC:', got: \ufffdINVALID_SRC\n"},
        // The tool must see its arguments, home and working directory as documented.
        {"fork arguments and environment",
         "fork_invalid_src_id_rejected",
         {.err = "INVALID_SRC: ../etc/passwd\n", .exit_code = 1},
         std::nullopt,
         [](const Seen& seen) {
             // The id reaches the tool exactly as written, dots and slashes included; the body
             // does not filter it.
             EXPECT_EQ(seen.args(), "live fork ../etc/passwd safe-new");
             EXPECT_EQ(seen.variable("USERPROFILE"), seen.variable("HOME"));
             // The expected path is built with fs::path so that its separator is the one of the
             // system the test runs on.
             EXPECT_EQ(seen.variable("KESH_HOME"),
                       (fs::path(seen.variable("HOME")) / ".kesh").string());
             EXPECT_EQ(seen.cwd(), "repo");
             EXPECT_TRUE(seen.file("./.claude/settings.json").has_value());
             const std::vector<std::string> entries = seen.entries();
             // The prefix ends in a slash, so the repository directory itself is not counted, just
             // what lies inside it.
             EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                     [](const auto& name) { return name.starts_with("./repo/"); }),
                       0)
                 << "the repository directory is not empty";
         }},
        {"pick in registry order", "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
         prints(
             R"({"kind":"pick","options":[{"label":"ririzidu"},{"label":"dorvik"},{"label":"zovidozi"}]})"),
         "assertion `left == right` failed\n  left: String(\"ririzidu\")\n right: \"dorvik\""},
        {"pick sorted by recency", "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
         prints(kPickDoc), std::nullopt,
         [](const Seen& seen) {
             // This name is in the three-agent registry and not in the single-agent one. With
             // value_or a missing file becomes a failed expectation instead of a read from an
             // empty optional.
             EXPECT_NE(seen.file("./repo/.claude/LIVE_AGENT_IDS.json")
                           .value_or("")
                           .find(R"("ririzidu","last_active")"),
                       std::string::npos);
         }},
        {"pick description without ago",
         "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
         prints(
             R"({"kind":"pick","options":[{"label":"dorvik","description":"recent"},{"label":"zovidozi"},{"label":"ririzidu"}]})"),
         "description should end with ' ago': recent"},
        {"pick description missing", "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
         prints(
             R"({"kind":"pick","options":[{"label":"dorvik","description":7},{"label":"zovidozi"},{"label":"ririzidu"}]})"),
         "a value that had to be present was absent"},
        {"pick with options an object",
         "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
         prints(R"({"kind":"pick","options":{}})"), "options array"},
        // The session record names the process that started the tool: this one.
        {"all-live passes with session record", "pick_spec_all_online_agents_emits_all_live",
         prints(kAllLiveDoc), std::nullopt,
         [](const Seen& seen) {
             EXPECT_TRUE(seen.file("./.kesh/quorlery/dorvik/ready").has_value());
             // The comma closes the number: without it, a search for process id 432 would also be
             // satisfied by a record holding 4321.
             EXPECT_NE(seen.file("./.kesh/quorlery/dorvik/info.json")
                           .value_or("")
                           .find("\"pid\":" + std::to_string(platform::current_process_id()) + ","),
                       std::string::npos);
         }},
        {"all-live with body_addendum", "pick_spec_all_online_agents_emits_all_live",
         prints(
             R"j({"kind":"all-live","options":[{"label":"Fork dorvik","description":"live (x)"}],"body_addendum":null})j"),
         "D-06: no body_addendum"},
        {"all-live with bare label", "pick_spec_all_online_agents_emits_all_live",
         prints(R"j({"kind":"all-live","options":[{"label":"dorvik","description":"live (x)"}]})j"),
         "assertion `left == right` failed: D-08 prefix convention\n  left: String(\"dorvik\")\n"
         " right: \"Fork dorvik\""},
        {"all-live wrong kind", "pick_spec_all_online_agents_emits_all_live",
         prints(R"({"kind":null})"),
         "assertion `left == right` failed: every known agent online \u2192 all-live\n"
         "  left: Null\n right: \"all-live\""},
        {"all-live exits 3",
         "pick_spec_all_online_agents_emits_all_live",
         {.err = "boom\n", .exit_code = 3},
         "assertion `left == right` failed: pick-spec should exit 0; stderr=boom\n\n"
         "  left: 3\n right: 0"},
        {"auto prints invalid JSON", "pick_spec_one_offline_agent_emits_auto", prints("not json"),
         "valid JSON on auto: Error(\"syntax error while parsing value - invalid literal; last "
         "read: 'no'\", line: 1, column: 2)"},
        {"auto prints two documents",
         "pick_spec_one_offline_agent_emits_auto",
         {.out = "{\"kind\":\"auto\",\"id\":\"dorvik\"}\n{}\n"},
         "valid JSON on auto: Error(\"syntax error while parsing value - unexpected '{'; "
         "expected end of input\", line: 2, column: 1)"},
        {"auto with a number as kind", "pick_spec_one_offline_agent_emits_auto",
         prints(R"({"kind":3})"),
         "assertion `left == right` failed\n  left: Number(3)\n right: \"auto\""},
        {"auto exits 1",
         "pick_spec_one_offline_agent_emits_auto",
         {.exit_code = 1},
         "assertion `left == right` failed\n  left: 1\n right: 0"},
        {"auto passes",
         "pick_spec_one_offline_agent_emits_auto",
         {.out = "\n"
                 R"({"kind":"auto","id":"dorvik"})"
                 "\n"},
         std::nullopt},
        {"prompt-new with four starters", "pick_spec_zero_agents_emits_prompt_new",
         prints(R"({"kind":"prompt-new","options":[{"label":"repo-bug-handler"},{},{},{}]})"),
         "assertion `left == right` failed: prompt-new surfaces top-3 starters\n  left: 4\n"
         " right: 3",
         [](const Seen& seen) {
             // This runs although the body fails in this case, since it looks at what the tool was
             // given and not at its answer.
             EXPECT_EQ(seen.cwd(), "repo");
             EXPECT_FALSE(seen.has("./repo/.claude")) << "no registry without known agents";
         }},
        {"prompt-new prints invalid JSON",
         "pick_spec_zero_agents_emits_prompt_new",
         {.out = "{\"kind\":\n"},
         "invalid JSON: syntax error while parsing value - unexpected end of input; expected "
         "'[', '{', or a literal at line 1 column 9 \u2014 stdout: {\"kind\":\n"},
        {"resolve with null error", "pick_spec_resolve_invalid_id_returns_error",
         prints(R"({"kind":"resolve", "error":null,"z":1})"),
         "invalid id should set error field; got {\"kind\":\"resolve\",\"error\":null,\"z\":1}"},
        {"resolve with empty error", "pick_spec_resolve_invalid_id_returns_error",
         prints(R"({"kind":"resolve","error":""})"), std::nullopt,
         [](const Seen& seen) {
             EXPECT_EQ(seen.args(), "live pick-spec --resolve ../etc/passwd");
         }},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The reply must be set before the body runs, and seen() is read after it, because the
        // stub is shared by all the cases.
        stub_.reply(c.reply);
        // Both sides are optional, so one comparison covers a missing failure, an unexpected one
        // and a wrong message.
        EXPECT_EQ(failure_of_test(c.test), c.message);
        // Most cases have no check, and calling an empty std::function would throw.
        if (c.check) {
            c.check(stub_.seen());
        }
        // TearDown checks this too, but here the trace still names the case that left a sandbox
        // behind.
        EXPECT_EQ(sandboxes_left(), 0u);
    }
}

TEST_F(MisbehavingTool, StoredContextMustComeOnStandardOutput) {
    const fs::path golden = golden_dir() / "psyche_download_exists.exitcode";
    // The recorded code is needed for the replies below, so without it the test is skipped and
    // does not fail.
    if (!fs::exists(golden)) {
        GTEST_SKIP() << "no golden exit code recorded yet";
    }
    const int exit_code = golden_exitcode("psyche_download_exists");
    const std::string context = "./.kesh/psyches/tracked/agents/testid/live_context.md";
    // The stub answers with the recorded exit code, so the text alone decides. The heading and
    // line break around it show that containing the text is enough.
    stub_.reply({.out = "# heading\ntest context\n", .exit_code = exit_code});
    EXPECT_EQ(failure_of_test("golden_psyche_download_exists"), std::nullopt);
    EXPECT_EQ(stub_.seen().file(context), "test context") << "the tool found no stored context";
    // The same words on standard error must not count: the message ends after "got: " because
    // standard output was empty.
    stub_.reply({.err = "test context", .exit_code = exit_code});
    EXPECT_EQ(failure_of_test("golden_psyche_download_exists"),
              "psyche_download_exists stdout should contain 'test context', got: ");
}

// The golden `.stdout` file is read only once the exit code matched: run against a golden name
// that has an exit code but no recorded output, a wrong exit code must be what is reported.
TEST_F(MisbehavingTool, GoldenOutputIsReadOnlyAfterTheExitCodeMatched) {
    const std::string name = "clear_psyche_none";
    const fs::path stdout_file = golden_dir() / (name + ".stdout");
    // Once this output is recorded, the read at the end can no longer fail, so the test stops here
    // and needs another golden name.
    ASSERT_FALSE(fs::exists(stdout_file));
    const std::int32_t code = golden_exitcode(name);
    // Any code that differs from the recorded one will do: a recorded 0 gives 3, and a recorded 3
    // gives 4.
    const std::int32_t other = code == 3 ? 4 : 3;
    // The arguments need not belong to the golden name, because the stub gives its set reply
    // whatever it is asked to do.
    const GoldenCommand list{.args = {"list"},
                             .context = "failed to run live.sh list",
                             .golden_name = name,
                             .compare_stdout = true};

    stub_.reply({.out = "ok\n", .exit_code = other});
    EXPECT_EQ(failure_of([&] { run_golden_command(list); }),
              "assertion `left == right` failed: exit code mismatch for clear_psyche_none\n"
              "  left: " +
                  std::to_string(other) + "\n right: " + std::to_string(code));
    // Only the exit code changes from the first run, so the different failure shows that the
    // output file is opened after that check.
    stub_.reply({.out = "ok\n", .exit_code = code});
    EXPECT_EQ(failure_of([&] { run_golden_command(list); }),
              "Failed to read " + stdout_file.string() + ": No such file or directory");
}

// The tool never runs here, yet TearDown still requires the bodies to have removed their
// sandboxes.
TEST_F(MisbehavingTool, ToolThatCannotStartFailsWithTheContextMessage) {
    // The directory is missing as well as the program, so nothing can be found at this path.
    const std::string missing = (root_.path() / "missing" / "quorl").string();
    use_tool_path(missing);
    EXPECT_EQ(failure_of_test("fork_no_context_exits_1"),
              "fork: could not start " + missing +
                  ": os error 2 (not found): No such file or "
                  "directory");
    // The part after the context is the same as for the fork test; just the words before "could
    // not start" belong to the calling test.
    EXPECT_EQ(failure_of_test("pick_spec_resolve_invalid_id_returns_error"),
              "pick-spec --resolve failed: could not start " + missing +
                  ": os error 2 (not found): No such file or directory");
    // An empty path has a message of its own, without a path in it. This call also ends the
    // override set above.
    use_tool_path("");
    const auto message = failure_of_test("golden_list_empty");
    ASSERT_TRUE(message.has_value());
    // Just the beginning is compared, since the number and text after "os error" depend on the
    // system.
    EXPECT_EQ(message->rfind(
                  "failed to run live.sh list: could not start the tool, its path is empty: os "
                  "error ",
                  0),
              0u)
        << *message;
}

}  // namespace
}  // namespace golden
