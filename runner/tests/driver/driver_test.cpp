// The run loop over small synthetic registries: scheduling, outcomes, notices, fail-fast, log.
#include "driver/driver.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runner/assert.hpp"
#include "runner/print.hpp"
#include "runner/thread_exit.hpp"

namespace runner {
namespace {

using namespace std::chrono_literals;

// Records every formatter call as one line.
class RecordingFormatter : public Formatter {
  public:
    // The tests below start runs and never list, so the listing calls leave no event.
    void listing_started() override {}
    void test_listed(const TestEntry&, std::string_view) override {}
    void listing_finished(std::size_t, std::size_t, std::size_t) override {}
    // The event holds the number of selected tests, as in "start 3", and " seeded" is added only
    // when a seed is passed. The whole-sequence comparisons below therefore also check that an
    // unseeded run reports no seed.
    void start_of_run(std::size_t count, std::optional<std::uint64_t> seed) override {
        events.push_back("start " + std::to_string(count) + (seed ? " seeded" : ""));
    }
    void test_started(const TestEntry& entry) override {
        events.push_back("started " + std::string(entry.name));
    }
    void long_running(const TestEntry& entry) override {
        events.push_back("long " + std::string(entry.name));
    }
    void test_finished(const CompletedTest& test, const RunTally&) override {
        events.push_back("finished " + std::string(test.entry->name));
        // The entries belong to the run; keep the name, not the pointer.
        results.emplace_back(std::string(test.entry->name), test);
    }
    // The return value follows the failure count alone. The tally is copied because the tests read
    // it after the run has ended.
    bool end_of_run(const RunTally& tally) override {
        final_tally = tally;
        events.push_back("end");
        return tally.failed == 0;
    }

    // Returns the first result stored under the name. A missing one throws, so a test that never
    // finished shows up as an error naming it. The reference points into results and lasts only as
    // long as this formatter.
    const CompletedTest& result(std::string_view name) const {
        for (const auto& [test_name, test] : results) {
            if (test_name == name) {
                return test;
            }
        }
        throw std::runtime_error("no result for " + std::string(name));
    }
    // Searching backwards from position 0 can match only at the start of the event, so this counts
    // prefixes. The trailing space in callers' prefixes matters: "start" would match both "start
    // 40" and "started t100", while "started " matches only the second.
    std::size_t count(std::string_view prefix) const {
        std::size_t n = 0;
        for (const std::string& e : events) {
            n += e.rfind(prefix, 0) == 0 ? 1U : 0U;
        }
        return n;
    }

    // Appended to without a lock, so the run must not make two formatter calls at once, however
    // many worker threads it uses.
    std::vector<std::string> events;
    std::vector<std::pair<std::string, CompletedTest>> results;
    RunTally final_tally;
};

// Builds an entry with a fixed made-up location and kind. Expected messages below quote that
// location as tests\synthetic.cpp:10:4, so a change here must be carried over to them.
TestEntry make_test(std::string_view name, std::function<void()> body) {
    TestEntry entry;
    entry.name = name;
    entry.source_path = "tests\\synthetic.cpp";
    entry.start_line = 10;
    entry.start_col = 4;
    // TimeLimits sets only the integration limits, which apply to these entries because of this
    // kind.
    entry.kind = TestKind::integration;
    entry.body = returning_unit(std::move(body));
    return entry;
}

void pass() {}
void failing() {
    fail("boom");
}

// Holds the formatter next to the result, so the recorded events and outcomes can still be read
// after the registry passed to the run is gone.
struct RunRecord {
    RecordingFormatter formatter;
    RunResult result;
};

// The default threshold of 60 s is far above any sleep in these tests, so notices appear only
// where a test passes a shorter one. Without a log argument the run writes no log.
RunRecord run(const std::vector<TestEntry>& registry, const RunOptions& options,
              std::size_t threads, std::chrono::nanoseconds long_after = 60s,
              RunLog* log = nullptr) {
    RunRecord r;
    DriverSettings settings;
    settings.threads = threads;
    settings.long_running_after = long_after;
    r.result = run_tests(registry, options, r.formatter, log, settings);
    return r;
}

// One thread makes the order fixed, so the whole event list can be compared. The failure of b must
// not keep c from running, since fail-fast is off.
TEST(Driver, SerialRunReportsInOrderWithEachNameBeforeItsResult) {
    const std::vector<TestEntry> registry = {make_test("a", pass), make_test("b", failing),
                                             make_test("c", pass)};
    const RunRecord r = run(registry, {}, 1);
    EXPECT_EQ(r.formatter.events,
              (std::vector<std::string>{"start 3", "started a", "finished a", "started b",
                                        "finished b", "started c", "finished c", "end"}));
    EXPECT_FALSE(r.result.success);
    EXPECT_EQ(r.formatter.final_tally.passed, 2U);
    EXPECT_EQ(r.formatter.final_tally.failed, 1U);
}

TEST(Driver, FailureReportNamesTheTestThreadAndLocationInTheCapture) {
    const std::vector<TestEntry> registry = {make_test("named_worker", failing)};
    const RunRecord r = run(registry, {}, 1);
    const std::string& out = r.formatter.result("named_worker").captured;
    // The body printed nothing, so the report's own leading newline is the first character
    // captured. The match stops at the opening parenthesis because the thread id after it changes
    // from run to run.
    EXPECT_EQ(out.rfind("\nthread 'named_worker' (", 0), 0U) << out;
    EXPECT_NE(out.find(") panicked at tests\\synthetic.cpp:"), std::string::npos) << out;
    EXPECT_NE(out.find(":\nboom\n"), std::string::npos) << out;
}

TEST(Driver, ParallelRunCompletesEveryTestOnce) {
    std::vector<TestEntry> registry;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 40; ++i) {
        // Starting at 100 gives t100 to t139, all of one width, so registry order is also name
        // order; plain numbers would put t10 before t2.
        names.push_back("t" + std::to_string(100 + i));
    }
    // Entries are made only once names is complete. Growing the vector moves its strings, which
    // would invalidate any view already taken of them.
    for (const std::string& name : names) {
        registry.push_back(make_test(name, [] { std::this_thread::sleep_for(1ms); }));
    }
    const RunRecord r = run(registry, {}, 4);
    EXPECT_TRUE(r.result.success);
    // With four workers the order of events is not fixed, so only the counts are checked.
    EXPECT_EQ(r.formatter.count("started "), 40U);
    EXPECT_EQ(r.formatter.count("finished "), 40U);
    EXPECT_EQ(r.formatter.count("long "), 0U);
    EXPECT_EQ(r.formatter.final_tally.passed, 40U);
}

TEST(Driver, LongRunningTestGetsExactlyOneNoticeAndKeepsRunning) {
    const std::vector<TestEntry> registry = {
        make_test("quick", pass),
        make_test("slow", [] { std::this_thread::sleep_for(400ms); }),
    };
    // Two threads are needed, as a serial run gives no notices. The slow test lasts at least 400
    // ms, eight times the 50 ms threshold, so a notice repeated at each further 50 ms would be
    // counted too.
    const RunRecord r = run(registry, {}, 2, 50ms);
    EXPECT_EQ(r.formatter.count("long "), 1U);
    EXPECT_EQ(r.formatter.count("long slow"), 1U);
    EXPECT_EQ(r.formatter.result("slow").outcome.kind, TestOutcome::Kind::ok);
    // The notice comes before the slow test's result.
    const auto& ev = r.formatter.events;
    EXPECT_LT(std::find(ev.begin(), ev.end(), "long slow"),
              std::find(ev.begin(), ev.end(), "finished slow"));
}

TEST(Driver, SerialRunNeverGivesNotices) {
    const std::vector<TestEntry> registry = {
        make_test("slow", [] { std::this_thread::sleep_for(100ms); })};
    // The body sleeps ten times the threshold, so the missing notice is due to the single thread
    // and not to a test that was too quick.
    const RunRecord r = run(registry, {}, 1, 10ms);
    EXPECT_EQ(r.formatter.count("long "), 0U);
}

TEST(Driver, FailFastSerialStopsAfterTheFirstFailure) {
    const std::vector<TestEntry> registry = {make_test("a", failing), make_test("b", pass)};
    RunOptions options;
    options.fail_fast = true;
    const RunRecord r = run(registry, options, 1);
    // The start event still counts both selected tests; b then gets neither a started nor a
    // finished event, and the tally does not count it as passed.
    EXPECT_EQ(r.formatter.events,
              (std::vector<std::string>{"start 2", "started a", "finished a", "end"}));
    EXPECT_FALSE(r.result.success);
    EXPECT_EQ(r.formatter.final_tally.failed, 1U);
    EXPECT_EQ(r.formatter.final_tally.passed, 0U);
}

TEST(Driver, FailFastParallelAbandonsRunningTests) {
    // Static, because the abandoned worker may still be reading it after run_tests has returned,
    // and a local could be gone by then.
    static std::atomic<bool> release{false};
    const std::vector<TestEntry> registry = {
        make_test("a_fails",
                  [] {
                      // The pause gives b_blocks time to start on the second worker, so that one
                      // test is really running when the failure ends the run. Both workers are
                      // then busy, which keeps c_never_started waiting.
                      std::this_thread::sleep_for(20ms);
                      fail("first");
                  }),
        make_test("b_blocks",
                  [] {
                      while (!release) {
                          std::this_thread::sleep_for(1ms);
                      }
                  }),
        make_test("c_never_started", pass),
    };
    RunOptions options;
    options.fail_fast = true;
    RunRecord r;
    // Filled in by hand because the run helper has no parameter for early_end_wait.
    DriverSettings settings;
    settings.threads = 2;
    settings.early_end_wait = 50ms;  // b_blocks never unwinds by itself
    r.result = run_tests(registry, options, r.formatter, nullptr, settings);
    // Set only after run_tests has returned: an earlier release would let b_blocks finish, and
    // nothing would be abandoned.
    release = true;
    EXPECT_FALSE(r.result.success);
    EXPECT_TRUE(r.result.abandoned_tests);
    EXPECT_EQ(r.formatter.count("finished "), 1U);
    EXPECT_EQ(r.formatter.count("started c_never_started"), 0U);
    std::this_thread::sleep_for(20ms);  // let the abandoned worker see the release
}

// One row: how the test is expected to fail, what its body does, and the outcome that must result.
// A plain failed outcome has an empty message, while failed_with_message carries the reason.
struct ExpectedFailureCase {
    ExpectedFailure::Mode mode;
    std::string_view expected_message;
    int body;  // 0 passes, 1 fails with "boom happened", 2 throws a non-text value
    TestOutcome::Kind kind;
    std::string message;
};

TEST(Driver, ExpectedFailureOutcomes) {
    using Mode = ExpectedFailure::Mode;
    using Kind = TestOutcome::Kind;
    // The expected text is matched as a substring: "boom" is found in "boom happened", "bang" is
    // not. With a message expected, a thrown int cannot match, and the outcome names its type
    // instead.
    const std::vector<ExpectedFailureCase> cases = {
        {Mode::none, "", 0, Kind::ok, ""},
        {Mode::none, "", 1, Kind::failed, ""},
        {Mode::expected, "", 1, Kind::ok, ""},
        {Mode::expected, "", 0, Kind::failed_with_message,
         "test did not panic as expected at tests\\synthetic.cpp:10:4"},
        {Mode::expected_with_message, "boom", 0, Kind::failed_with_message,
         "test did not panic as expected at tests\\synthetic.cpp:10:4"},
        {Mode::expected_with_message, "boom", 1, Kind::ok, ""},
        {Mode::expected_with_message, "bang", 1, Kind::failed_with_message,
         "panic did not contain expected string\n      panic message: \"boom happened\"\n "
         "expected substring: \"bang\""},
        {Mode::expected_with_message, "bang", 2, Kind::failed_with_message,
         "expected panic with string value,\n found non-string value: `int`\n     expected "
         "substring: \"bang\""},
    };
    for (const ExpectedFailureCase& c : cases) {
        TestEntry entry = make_test("case", [body = c.body] {
            if (body == 1) {
                fail("boom happened");
            }
            if (body == 2) {
                throw 42;
            }
        });
        entry.expected_failure = {c.mode, c.expected_message};
        // The braces make a temporary registry that is destroyed at the end of this statement, so
        // afterwards results can be looked up by the stored name but not through their entry
        // pointer.
        const RunRecord r = run({entry}, {}, 1);
        const CompletedTest& result = r.formatter.result("case");
        EXPECT_EQ(result.outcome.kind, c.kind) << c.message;
        EXPECT_EQ(result.outcome.message, c.message);
    }
}

TEST(Driver, NonZeroTerminationCodeFails) {
    TestEntry entry = make_test("code", pass);
    // Replaces the body outright, since one wrapped by returning_unit has no status of its own to
    // choose. The explanation for the 3 is expected in the captured output, not in the outcome's
    // message.
    entry.body = [] { return 3; };
    const RunRecord r = run({entry}, {}, 1);
    const CompletedTest& result = r.formatter.result("code");
    EXPECT_EQ(result.outcome.kind, TestOutcome::Kind::failed);
    EXPECT_NE(result.captured.find("the test returned a termination value with a non-zero status "
                                   "code (3) which indicates a failure"),
              std::string::npos);
}

// The body returns normally and the failure comes from an action run at thread exit, so a passing
// body alone does not settle the result. The second test shows that the failure stays with its own
// test, both serially and with two threads.
TEST(Driver, FailureAfterReportingSuccessFailsTheTest) {
    const std::vector<TestEntry> registry = {
        make_test("late", [] { at_thread_exit([] { fail("late failure"); }); }),
        make_test("fine", pass)};
    for (const std::size_t threads : {1U, 2U}) {
        const RunRecord r = run(registry, {}, threads);
        const CompletedTest& result = r.formatter.result("late");
        EXPECT_EQ(result.outcome.kind, TestOutcome::Kind::failed_with_message) << threads;
        EXPECT_EQ(result.outcome.message, "panicked after reporting success") << threads;
        EXPECT_EQ(r.formatter.result("fine").outcome.kind, TestOutcome::Kind::ok) << threads;
        EXPECT_FALSE(r.result.success);
    }
}

// A test whose worker cannot start for want of resources runs on the runner's thread, and a
// failure of its at-thread-exit actions fails it there as on a worker.
TEST(Driver, RefusedWorkerRunsTheTestOnTheRunnersThread) {
    const std::vector<TestEntry> registry = {
        make_test("late", [] { at_thread_exit([] { fail("late failure"); }); }),
        make_test("plain", pass)};
    RunRecord r;
    DriverSettings settings;
    // Stands in for the system refusing a thread: each attempt to start a worker throws the error
    // for resources that are temporarily unavailable.
    settings.start_worker = [](const std::string&, std::size_t,
                               std::function<void()>) -> platform::NamedThread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    testing::internal::CaptureStderr();
    r.result = run_tests(registry, {}, r.formatter, nullptr, settings);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.formatter.result("late").outcome.message, "panicked after reporting success");
    EXPECT_EQ(r.formatter.result("plain").outcome.kind, TestOutcome::Kind::ok);
    // The report names the thread the test really ran on, so it says 'main' here and not 'late'.
    EXPECT_NE(err.find("thread 'main' ("), std::string::npos) << err;
}

TEST(Driver, TimeLimits) {
    const std::vector<TestEntry> registry = {
        make_test("slow", [] { std::this_thread::sleep_for(60ms); })};
    RunOptions options;
    // The optional must hold a value before the next line reaches through it with the arrow.
    options.time_limits = TimeLimits{};
    // The 60 ms sleep exceeds both limits. That alone leaves the test ok; it becomes a failure
    // only once fail_on_excess is set for the second run.
    options.time_limits->integration = {10ms, 30ms};
    const RunRecord reported = run(registry, options, 1);
    EXPECT_EQ(reported.formatter.result("slow").outcome.kind, TestOutcome::Kind::ok);
    ASSERT_TRUE(reported.formatter.result("slow").duration.has_value());
    // Only a lower bound is checked: sleep_for lasts at least the time asked for, but a busy
    // machine can stretch it freely.
    EXPECT_GE(*reported.formatter.result("slow").duration, 60ms);

    options.time_limits->fail_on_excess = true;
    const RunRecord ensured = run(registry, options, 1);
    EXPECT_EQ(ensured.formatter.result("slow").outcome.kind, TestOutcome::Kind::time_limit_failure);
    EXPECT_FALSE(ensured.result.success);
    // A test that fails only by its time is listed apart from ordinary failures, whose list stays
    // empty.
    EXPECT_EQ(ensured.formatter.final_tally.time_failures.size(), 1U);
    EXPECT_TRUE(ensured.formatter.final_tally.failures.empty());
}

TEST(Driver, IgnoredAndTestsOffRunNoBody) {
    static std::atomic<int> calls{0};
    TestEntry ignored = make_test("ignored", [] { ++calls; });
    ignored.ignore = true;
    const RunRecord r = run({ignored, make_test("runs", [] { ++calls; })}, {}, 2);
    // Both bodies increment the counter, so 1 means that only the test not marked as ignored ran.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.formatter.result("ignored").outcome.kind, TestOutcome::Kind::ignored);

    RunOptions bench_only;
    bench_only.run_tests = false;
    bench_only.run_benchmarks = true;
    const RunRecord off = run({make_test("runs", [] { ++calls; })}, bench_only, 1);
    // Still 1: with tests switched off the body is not called, and the entry is counted as ignored
    // while the run succeeds.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(off.formatter.final_tally.ignored, 1U);
    EXPECT_TRUE(off.result.success);
}

TEST(Driver, NoTestSelectedStillStartsAndEnds) {
    RunOptions options;
    options.filters = {"nothing matches"};
    const RunRecord r = run({make_test("a", pass)}, options, 4);
    // The count is of selected tests, so it is 0 here, and the one that did not match appears as
    // filtered out. Four threads with nothing to do must still reach the end of the run.
    EXPECT_EQ(r.formatter.events, (std::vector<std::string>{"start 0", "end"}));
    EXPECT_EQ(r.formatter.final_tally.filtered_out, 1U);
    EXPECT_TRUE(r.result.success);
}

TEST(Driver, RunLogHasOneLinePerResult) {
    const auto path =
        std::filesystem::temp_directory_path() /
        ("driver_log_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    {
        // The inner block destroys the log before the file is read back below.
        RunLog log(path, "--logfile");
        TestEntry ignored = make_test("c_ignored", pass);
        ignored.ignore = true;
        ignored.ignore_message = "not today";
        // One thread keeps the log lines in registry order, which the exact comparison at the end
        // depends on. The 60s repeats the default only to reach the log parameter after it.
        run({make_test("a_ok", pass), make_test("b_fail", failing), ignored}, {}, 1, 60s, &log);
    }
    std::stringstream text;
    {
        std::ifstream in(path);
        text << in.rdbuf();
    }  // closed first: Windows removes no open file
    std::filesystem::remove(path);
    EXPECT_EQ(text.str(), "ok a_ok\nfailed b_fail\nignored: not today c_ignored\n");
}

}  // namespace
}  // namespace runner
