// runner::main end to end: what stops the runner before anything runs, and the variables of
// test launchers (sharding, the JUnit report file).
#include <gtest/gtest.h>
#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/temp_dir.hpp"
#include "runner/assert.hpp"
#include "runner/main.hpp"

namespace runner {
namespace {

// The runner checks before it parses anything: even --list stops, as a failure of "main".
TEST(RegistryOrder, MainStopsOnAnUnsortedRegistry) {
    std::vector<TestEntry> registry(2);
    registry[0].name = "zeta";
    registry[1].name = "alpha";
    std::string program = "prog";
    std::string list = "--list";
    std::vector<char*> argv = {program.data(), list.data()};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = main(2, argv.data(), {registry, "REGISTRY_ORDER_TEST_"});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 101);
    EXPECT_EQ(out, "");
    // The program's mistake, not the runner's: one error line.
    EXPECT_EQ(err,
              "error: the test registry is not sorted by name: \"alpha\" comes after \"zeta\"\n");
}

// The process environment for one test; the runner reads the launcher's variables from there.
// On Windows the system's own variables: the C library's copy cannot hold an empty value.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
#ifdef _WIN32
        ::SetEnvironmentVariableA(name, value.c_str());
#else
        ::setenv(name, value.c_str(), 1);
#endif
    }
    ~ScopedEnv() {
#ifdef _WIN32
        ::SetEnvironmentVariableA(name_, nullptr);
#else
        ::unsetenv(name_);
#endif
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
};

// Passing tests of the given names, in the given order.
std::vector<TestEntry> entries(std::initializer_list<std::string_view> names) {
    std::vector<TestEntry> result;
    for (const std::string_view name : names) {
        TestEntry& entry = result.emplace_back();
        entry.name = name;
        entry.body = [] { return 0; };
    }
    return result;
}

struct MainRun {
    int status = 0;
    std::string out;
    std::string err;
};

MainRun run_program(const Program& program, std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    MainRun run;
    run.status = main(static_cast<int>(argv.size()), argv.data(), program);
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

MainRun run_main(const std::vector<TestEntry>& registry, std::vector<std::string> args) {
    return run_program({registry, "ENTRY_POINT_TEST_"}, std::move(args));
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Failure reports name the worker's OS thread id, which differs from run to run, and only the
// first of a process carries the backtrace note.
std::string comparable(const std::string& text) {
    const std::string without_ids = std::regex_replace(text, std::regex(R"(\(\d+\))"), "(ID)");
    return std::regex_replace(without_ids, std::regex(R"(<!\[CDATA\[note: [^\]]*\]\]>&#xA;)"), "");
}

std::vector<TestEntry> passing_failing_ignored() {
    std::vector<TestEntry> registry = entries({"alpha", "beta", "gamma"});
    registry[1].body = [] { return 1; };
    registry[2].ignore = true;
    return registry;
}

// The console's junit document keeps its fixed shape; the file's is the one dashboards read:
// the suite named after the program, real times, the failure's first line as its message, its
// report as its text and where it failed on its test case.
TEST(XmlOutputFile, HoldsTheDashboardDocumentOfTheRun) {
    std::vector<TestEntry> registry = passing_failing_ignored();
    for (TestEntry& entry : registry) {
        entry.source_path = "tests/greek.cpp";
        entry.start_line = static_cast<std::uint32_t>(10 * (&entry - registry.data() + 1));
    }
    const platform::TempDir dir = platform::TempDir::create("runner_entry_point_");
    const std::filesystem::path report = dir.path() / "report.xml";
    MainRun junit;
    {
        const ScopedEnv unstable("ENTRY_POINT_TEST_UNSTABLE", "");
        const ScopedEnv xml("XML_OUTPUT_FILE", report.string());
        junit = run_main(registry,
                         {"-Z", "unstable-options", "--format", "junit", "--test-threads", "1"});
    }
    ASSERT_EQ(junit.status, 101);
    const std::string failure_output =
        "<system-out><![CDATA[]]>&#xA;<![CDATA[thread 'beta' (ID) panicked at "
        "tests/greek.cpp:20:0:]]>&#xA;<![CDATA[the test returned a termination value with a "
        "non-zero status code (ID) which indicates a failure]]>&#xA;<![CDATA[]]></system-out>";
    EXPECT_EQ(comparable(junit.out),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
              "package=\"test\" id=\"0\" errors=\"0\" failures=\"1\" tests=\"3\" skipped=\"1\" >"
              "<testcase classname=\"unknown\" name=\"alpha\" time=\"0\"/>"
              "<testcase classname=\"unknown\" name=\"beta\" time=\"0\"><failure "
              "type=\"assert\"/>" +
                  failure_output +
                  "</testcase><system-out/><system-err/></testsuite></testsuites>\n");

    const std::string file = std::regex_replace(comparable(read_file(report)),
                                                std::regex(R"(time="[0-9.]+")"), "time=\"T\"");
    // The report is the failure's text; the test printed nothing of its own.
    EXPECT_EQ(file,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"prog\" "
              "package=\"prog\" id=\"0\" errors=\"0\" failures=\"1\" tests=\"3\" skipped=\"1\" "
              "time=\"T\"><testcase classname=\"unknown\" name=\"alpha\" time=\"T\"/>"
              "<testcase classname=\"unknown\" name=\"beta\" time=\"T\" file=\"tests/greek.cpp\" "
              "line=\"20\"><failure message=\"the test returned a termination value with a "
              "non-zero status code (ID) which indicates a failure\" type=\"assert\">"
              "<![CDATA[]]>&#xA;<![CDATA[thread 'beta' (ID) panicked at tests/greek.cpp:20:0:]]>"
              "&#xA;<![CDATA[the test returned a termination value with a non-zero status code "
              "(ID) which indicates a failure]]>&#xA;<![CDATA[]]></failure></testcase>"
              "<system-out/><system-err/></testsuite></testsuites>\n");
    // Real times: the body ran, so its time is not the fixed 0.
    EXPECT_EQ(read_file(report).find("name=\"alpha\" time=\"0\""), std::string::npos);
}

// Each output path that cannot be made stops the run before any test, with its own line naming
// the setting and the path.
TEST(OutputPaths, AnUnusablePathIsAnIoFailureNamingItsSettingBeforeAnyTestRuns) {
    const platform::TempDir dir = platform::TempDir::create("runner_entry_point_");
    std::ofstream(dir.path() / "plain") << "a file, not a directory";
    const std::string bad = (dir.path() / "plain" / "out").string();
    struct Row {
        const char* variable;  // or nothing for --logfile
        std::string line_start;
    };
    const Row rows[] = {
        {nullptr, "error: io error when listing tests: --logfile " + bad + ": cannot create "},
        {"XML_OUTPUT_FILE",
         "error: io error when listing tests: XML_OUTPUT_FILE=" + bad + ": cannot create "},
        {"TEST_SHARD_STATUS_FILE",
         "error: io error when listing tests: TEST_SHARD_STATUS_FILE=" + bad + ": cannot create "},
        {"TEST_PREMATURE_EXIT_FILE",
         "error: io error when listing tests: TEST_PREMATURE_EXIT_FILE=" + bad +
             ": cannot create "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variable != nullptr ? row.variable : "--logfile");
        bool ran = false;
        std::vector<TestEntry> registry = entries({"alpha"});
        registry[0].body = [&ran] {
            ran = true;
            return 0;
        };
        std::optional<ScopedEnv> env;
        std::vector<std::string> args;
        if (row.variable != nullptr) {
            env.emplace(row.variable, bad);
        } else {
            args = {"--logfile", bad};
        }
        const MainRun run = run_main(registry, args);
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(run.err.rfind(row.line_start, 0), 0U) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(ran);
    }
}

// What a test engine hands over: its filter narrows the run, the premature-exit file exists while
// the tests run and is gone after a normal end, and the run log lands in its outputs directory.
TEST(TestEngine, FilterPrematureExitFileAndOutputsDirectory) {
    const platform::TempDir dir = platform::TempDir::create("runner_entry_point_");
    const std::filesystem::path marker = dir.path() / "engine" / "premature_exit";
    const std::filesystem::path outputs = dir.path() / "outputs";
    bool marked = false;
    std::vector<TestEntry> registry = entries({"fork_a", "fork_b", "list_a"});
    registry[0].body = [&] {
        marked = std::filesystem::exists(marker);
        return 1;
    };
    const ScopedEnv only("TESTBRIDGE_TEST_ONLY", "_a");
    const ScopedEnv premature("TEST_PREMATURE_EXIT_FILE", marker.string());
    const ScopedEnv undeclared("TEST_UNDECLARED_OUTPUTS_DIR", outputs.string());

    const MainRun run = run_main(registry, {"--test-threads", "1", "fork"});
    EXPECT_EQ(run.status, 101) << run.out;
    EXPECT_NE(run.out.find("running 1 test\n"), std::string::npos) << run.out;
    EXPECT_TRUE(marked);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a run that ended normally, failed or not";
    EXPECT_EQ(read_file(outputs / "prog.log"), "failed fork_a\n");
}

// The outputs directory takes the run log only when the command line names none.
TEST(TestEngine, TheOutputsDirectoryTakesTheRunLogOnlyWithoutLogfile) {
    struct Row {
        const char* label;
        bool logfile;
    };
    for (const Row row : {Row{"without --logfile", false}, Row{"with --logfile", true}}) {
        SCOPED_TRACE(row.label);
        const platform::TempDir dir = platform::TempDir::create("runner_entry_point_");
        const std::filesystem::path outputs = dir.path() / "outputs";
        const std::filesystem::path named = dir.path() / "named.log";
        const ScopedEnv undeclared("TEST_UNDECLARED_OUTPUTS_DIR", outputs.string());
        std::vector<std::string> args = {"--test-threads", "1"};
        if (row.logfile) {
            args.insert(args.end(), {"--logfile", named.string()});
        }
        const MainRun run = run_main(entries({"alpha"}), args);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::filesystem::path written = row.logfile ? named : outputs / "prog.log";
        const std::filesystem::path unwritten = row.logfile ? outputs / "prog.log" : named;
        EXPECT_EQ(read_file(written), "ok alpha\n");
        EXPECT_FALSE(std::filesystem::exists(unwritten));
    }
}

// A variable set to nothing is not set: the run goes on as without it.
TEST(TestEngine, AnEmptyValueCountsAsUnset) {
    for (const char* variable :
         {"XML_OUTPUT_FILE", "TEST_UNDECLARED_OUTPUTS_DIR", "TEST_SHARD_STATUS_FILE",
          "TEST_PREMATURE_EXIT_FILE", "TESTBRIDGE_TEST_ONLY"}) {
        SCOPED_TRACE(variable);
        const ScopedEnv empty(variable, "");
        const MainRun run = run_main(entries({"alpha", "beta"}), {"--test-threads", "1"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("running 2 tests\n"), std::string::npos) << run.out;
    }
}

// Asked to, a run that selects nothing fails with one line; a run that selects something, or a
// listing, is not affected, and a value other than 0 or 1 stops the run.
TEST(FailIfNoTests, AnEmptySelectionFailsOnlyWhenAskedTo) {
    const std::vector<TestEntry> registry = entries({"alpha"});
    {
        const MainRun run = run_main(registry, {"typo"});
        EXPECT_EQ(run.status, 0) << run.err;
    }
    const ScopedEnv fail("ENTRY_POINT_TEST_FAIL_IF_NO_TESTS", "1");
    const MainRun empty = run_main(registry, {"typo"});
    EXPECT_EQ(empty.status, 101);
    EXPECT_EQ(empty.err,
              "error: no test was selected to run (ENTRY_POINT_TEST_FAIL_IF_NO_TESTS=1)\n");
    EXPECT_EQ(run_main(registry, {"alpha"}).status, 0);
    EXPECT_EQ(run_main(registry, {"--list", "typo"}).status, 0);
    {
        const ScopedEnv yes("ENTRY_POINT_TEST_FAIL_IF_NO_TESTS", "yes");
        const MainRun run = run_main(registry, {"alpha"});
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(run.err,
                  "error: ENTRY_POINT_TEST_FAIL_IF_NO_TESTS is `yes`, should be 0 or 1.\n");
    }
}

// A failing test's output past the bound is cut in every report; the bound's edges: unset or
// empty is the default (this output is below it), 0 is none, and a value that is no number
// stops the run with one line.
TEST(OutputLimit, CutsALongOutputAndKnowsItsEdges) {
    std::vector<TestEntry> registry = entries({"floods"});
    registry[0].body = [] {
        std::cout << std::string(3000, 'x') << "\nthe end\n";
        return 1;
    };
    const std::string note =
        "bytes of this test's output not shown; ENTRY_POINT_TEST_OUTPUT_LIMIT "
        "sets the bound ...]\n";
    struct Row {
        std::optional<std::string> value;
        bool cut;
    };
    for (const Row& row :
         {Row{"1000", true}, Row{"0", false}, Row{"", false}, Row{std::nullopt, false}}) {
        SCOPED_TRACE(row.value.value_or("unset"));
        std::optional<ScopedEnv> limit;
        if (row.value) {
            limit.emplace("ENTRY_POINT_TEST_OUTPUT_LIMIT", *row.value);
        }
        const MainRun run = run_main(registry, {"--test-threads", "1"});
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(run.out.find(note) != std::string::npos, row.cut) << run.out;
        EXPECT_EQ(run.out.find(std::string(3000, 'x')) != std::string::npos, !row.cut) << run.out;
        EXPECT_NE(run.out.find("the end\n"), std::string::npos) << run.out;
    }
    const ScopedEnv wrong("ENTRY_POINT_TEST_OUTPUT_LIMIT", "1k");
    const MainRun run = run_main(registry, {});
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "error: ENTRY_POINT_TEST_OUTPUT_LIMIT is `1k`, should be a number of bytes (0: no "
              "bound).\n");
}

// The program's own settings are the user's to fix: one "error: " line each, before anything is
// reported, and the checks run in their order (numbers first).
TEST(ProgramSettings, AWrongValueIsOneErrorLine) {
    const std::vector<TestEntry> registry = entries({"alpha"});
    Program program{registry, "ENTRY_POINT_TEST_", {{"ENTRY_POINT_TEST_TIMEOUT", 1}}, [] {
                        return std::optional<std::string>("ENTRY_POINT_TEST_MODE is `x`.");
                    }};
    struct Row {
        std::string timeout;
        std::string err;
    };
    const std::vector<Row> rows = {
        {"0", "error: ENTRY_POINT_TEST_TIMEOUT is `0`, should be a number of at least 1.\n"},
        {"", "error: ENTRY_POINT_TEST_TIMEOUT is ``, should be a number of at least 1.\n"},
        {"5", "error: ENTRY_POINT_TEST_MODE is `x`.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.err);
        const ScopedEnv timeout("ENTRY_POINT_TEST_TIMEOUT", row.timeout);
        const MainRun run = run_program(program, {});
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, row.err);
    }
}

TEST(Sharding, ARunKeepsItsShardAndCountsTheRestAsFilteredOut) {
    const std::vector<TestEntry> registry = entries({"alpha", "beta", "gamma"});
    const platform::TempDir dir = platform::TempDir::create("runner_entry_point_");
    const std::filesystem::path status_file = dir.path() / "status";
    const ScopedEnv total("TEST_TOTAL_SHARDS", "2");
    const ScopedEnv index("TEST_SHARD_INDEX", "1");
    const ScopedEnv status("TEST_SHARD_STATUS_FILE", status_file.string());

    const MainRun run = run_main(registry, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("running 1 test\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("test beta ... ok"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 passed; 0 failed; 0 ignored; 0 measured; 2 filtered out"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(std::filesystem::exists(status_file));

    // A listing shows the whole selection: discovery must see every test whatever the shard.
    const MainRun list = run_main(registry, {"--list", "--format", "terse"});
    EXPECT_EQ(list.out, "alpha: test\nbeta: test\ngamma: test\n");
}

TEST(Sharding, AnIndexOutsideTheCountStopsTheRun) {
    const ScopedEnv total("TEST_TOTAL_SHARDS", "2");
    const ScopedEnv index("TEST_SHARD_INDEX", "2");
    const MainRun run = run_main(entries({"alpha"}), {});
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("thread 'main' ("), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("TEST_SHARD_INDEX is `2`, should be less than TEST_TOTAL_SHARDS (`2`)."),
              std::string::npos)
        << run.err;
}

// The least worker stack size runs the tests; one byte less stops the run before anything is
// reported.
TEST(MinStack, TheLeastSizeRunsAndOneByteLessStops) {
    struct Row {
        const char* value;
        bool refused;
    };
    for (const Row row : {Row{"131072", false}, Row{"131071", true}}) {
        SCOPED_TRACE(row.value);
        const ScopedEnv stack("ENTRY_POINT_TEST_MIN_STACK", row.value);
        const MainRun run = run_main(entries({"alpha"}), {"--test-threads", "1"});
        if (row.refused) {
            EXPECT_EQ(run.status, 101);
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find("ENTRY_POINT_TEST_MIN_STACK is `131071`, should be at least "
                                   "131072 bytes for a test to run."),
                      std::string::npos)
                << run.err;
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("1 passed; 0 failed"), std::string::npos) << run.out;
        }
    }
}

// The end hook hears of runs only, whatever their status, and comes after their reports: a
// program that prints a summary of its own after a run puts it last, and never after a listing,
// the help or a run its settings stopped.
TEST(OnRunEnd, IsCalledOnceAfterEachRunThatGotPastItsSettings) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> settings_error;
        bool called;
    };
    const std::vector<Case> cases = {
        {{"alpha"}, std::nullopt, true},
        {{"beta"}, std::nullopt, true},
        {{"--list"}, std::nullopt, false},
        {{"--help"}, std::nullopt, false},
        {{"--no-such-option"}, std::nullopt, false},
        {{"alpha"}, "the program's setting is wrong", false},
    };
    const std::vector<TestEntry> registry = passing_failing_ignored();
    for (const Case& c : cases) {
        int calls = 0;
        Program program{registry, "ENTRY_POINT_TEST_"};
        program.check_settings = [&c] { return c.settings_error; };
        program.on_run_end = [&calls] {
            ++calls;
            std::fputs("end of run\n", stdout);
            std::fflush(stdout);
        };
        const MainRun run = run_program(program, c.args);
        const std::string context = c.args.front();
        EXPECT_EQ(calls, c.called ? 1 : 0) << context;
        if (c.called) {
            EXPECT_TRUE(run.out.ends_with("\nend of run\n")) << context << "\n" << run.out;
        } else {
            EXPECT_EQ(run.out.find("end of run"), std::string::npos) << context;
        }
    }
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

// runner::skip ends a test as ignored, not failed, and every format and the run log give the
// reason; a skipping test's own catch of std::exception does not stop it.
TEST(Skip, ATestThatSkipsItselfIsIgnoredWithItsReasonEverywhere) {
    std::vector<TestEntry> registry = entries({"skips"});
    registry[0].body = [] {
        try {
            skip("no network here");
        } catch (const std::exception&) {
        }
        return 1;
    };
    const platform::TempDir dir = platform::TempDir::create("runner_entry_point_");
    const std::filesystem::path log = dir.path() / "run.log";
    const MainRun pretty = run_main(registry, {"--logfile", log.string()});
    EXPECT_EQ(pretty.status, 0);
    EXPECT_NE(pretty.out.find("test skips ... ignored, no network here\n"), std::string::npos)
        << pretty.out;
    EXPECT_NE(pretty.out.find("test result: ok. 0 passed; 0 failed; 1 ignored;"), std::string::npos)
        << pretty.out;
    EXPECT_EQ(read_file(log), "ignored: no network here skips\n");

    const ScopedEnv unstable("ENTRY_POINT_TEST_UNSTABLE", "");
    const MainRun json = run_main(registry, {"-Z", "unstable-options", "--format", "json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find(R"("event": "ignored", "message": "no network here" })"),
              std::string::npos)
        << json.out;
    const MainRun junit = run_main(registry, {"-Z", "unstable-options", "--format", "junit"});
    EXPECT_EQ(junit.status, 0);
    EXPECT_NE(junit.out.find(R"(name="skips" time="0"><skipped message="no network here"/>)"),
              std::string::npos)
        << junit.out;
    EXPECT_NE(junit.out.find(R"(skipped="1")"), std::string::npos) << junit.out;
}

}  // namespace
}  // namespace runner

namespace runner {
namespace {

// What a thread of no test prints during a JSON run stays out of the stream, every line of which
// is still an event, and comes after the run on standard error.
TEST(OwnDescriptor, AStrayPrintStaysOutOfTheJsonStream) {
    std::vector<TestEntry> registry = entries({"prints_aside"});
    registry[0].body = [] {
        std::thread([] { std::cout << "stray words\n" << std::flush; }).join();
        return 0;
    };
    const ScopedEnv unstable("ENTRY_POINT_TEST_UNSTABLE", "");
    const MainRun json = run_main(registry, {"-Z", "unstable-options", "--format", "json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out.find("stray words"), std::string::npos) << json.out;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < json.out.size(); at = json.out.find('\n', at) + 1) {
        EXPECT_EQ(json.out.compare(at, 10, "{ \"type\": "), 0) << json.out.substr(at);
        ++lines;
    }
    EXPECT_EQ(lines, 4U) << json.out;
    EXPECT_NE(json.err.find("outside any test's output:\nstray words\n"), std::string::npos)
        << json.err;
}

}  // namespace
}  // namespace runner
