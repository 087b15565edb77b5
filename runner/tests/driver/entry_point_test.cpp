// runner::main end to end: what stops the runner before anything runs, and the variables of
// test launchers (sharding, the JUnit report file).
#include <gtest/gtest.h>
#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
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
    EXPECT_NE(err.find("thread 'main' ("), std::string::npos) << err;
    EXPECT_NE(err.find("\"alpha\" comes after \"zeta\""), std::string::npos) << err;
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

MainRun run_main(const std::vector<TestEntry>& registry, std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    MainRun run;
    run.status = main(static_cast<int>(argv.size()), argv.data(), {registry, "ENTRY_POINT_TEST_"});
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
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

// Whatever the console shows, the file holds the document that --format junit would print.
TEST(XmlOutputFile, HoldsTheJunitDocumentOfTheRun) {
    const std::vector<TestEntry> registry = passing_failing_ignored();
    MainRun junit;
    {
        const ScopedEnv unstable("ENTRY_POINT_TEST_UNSTABLE", "");
        junit = run_main(registry,
                         {"-Z", "unstable-options", "--format", "junit", "--test-threads", "1"});
    }
    ASSERT_EQ(junit.status, 101);
    ASSERT_NE(junit.out.find("<failure"), std::string::npos) << junit.out;

    const platform::TempDir dir = platform::TempDir::create("runner_entry_point_");
    const std::filesystem::path report = dir.path() / "report.xml";
    MainRun pretty;
    {
        const ScopedEnv xml("XML_OUTPUT_FILE", report.string());
        pretty = run_main(registry, {"--test-threads", "1"});
    }
    EXPECT_EQ(pretty.status, 101);
    EXPECT_NE(pretty.out.find("test result: FAILED. 1 passed; 1 failed; 1 ignored"),
              std::string::npos)
        << pretty.out;
    EXPECT_EQ(comparable(read_file(report)), comparable(junit.out));
}

TEST(XmlOutputFile, AFileThatCannotBeWrittenIsAnIoFailureBeforeAnyTestRuns) {
    const platform::TempDir dir = platform::TempDir::create("runner_entry_point_");
    bool ran = false;
    std::vector<TestEntry> registry = entries({"alpha"});
    registry[0].body = [&ran] {
        ran = true;
        return 0;
    };
    const ScopedEnv xml("XML_OUTPUT_FILE", (dir.path() / "missing" / "report.xml").string());
    const MainRun run = run_main(registry, {});
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.err.rfind("error: io error when listing tests: ", 0), 0U) << run.err;
    EXPECT_FALSE(ran);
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
