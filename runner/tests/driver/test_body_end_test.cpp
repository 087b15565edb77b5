// How a test's body ends, beyond a check that fails: non-fatal checks that let it go on, skips
// from its other threads and actions, and exceptions that escape it.
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/options.hpp"
#include "driver/capture.hpp"
#include "driver/test_execution.hpp"
#include "driver/thread_exit.hpp"
#include "runner/assert.hpp"
#include "runner/expect.hpp"
#include "runner/print.hpp"
#include "runner/thread_exit.hpp"

namespace runner {
namespace {

// The output with the reports' thread ids masked.
std::string masked(const std::string& captured) {
    return std::regex_replace(captured, std::regex(R"(\(\d+\) panicked)"), "(ID) panicked");
}

struct BodyCase {
    const char* label;
    std::function<void()> body;
    TestOutcome::Kind kind;
    std::string failure_message;        // of a failed test
    std::string ignore_reason;          // of an ignored one
    std::vector<std::string> in_order;  // parts of the output, in this order
};

TEST(TestBodyEnd, EachEndIsTheTestsOwn) {
    install_stream_capture();
    const std::vector<BodyCase> cases = {
        {"non-fatal checks go on and fail the test at its end, in order",
         [] {
             expect_eq(1, 2);
             print("went on\n");
             expect_true(false);
         },
         TestOutcome::Kind::failed,
         "assertion `left == right` failed\n  left: 1\n right: 2",
         "",
         {"went on\n", "panicked at", "left: 1\n right: 2\n", "panicked at",
          "`condition is true` failed\n"}},
        {"a fatal failure after them comes after their reports",
         [] {
             expect_ne(3, 3);
             fail("then it broke");
         },
         TestOutcome::Kind::failed,
         "then it broke",
         "",
         {"`left != right` failed", "then it broke"}},
        {"passing expectations leave the test passing",
         [] {
             expect_eq(2, 2);
             expect_approx(0.1 + 0.2, 0.3, 1e-12);
             expect_contains("golden", "old");
         },
         TestOutcome::Kind::ok,
         "",
         "",
         {}},
        {"a skip on a started thread ignores the test",
         [] { start_thread([] { skip("no device"); }).join(); },
         TestOutcome::Kind::ignored,
         "",
         "no device",
         {}},
        {"an escaped exception is unexpected, with its type",
         [] { throw std::out_of_range("index 7"); },
         TestOutcome::Kind::failed,
         "unexpected exception of type `std::out_of_range`: index 7",
         "",
         {"panicked at", "unexpected exception of type `std::out_of_range`: index 7\n"}},
        {"a value that is no exception is unexpected too",
         [] { throw 42; },
         TestOutcome::Kind::failed,
         "int",
         "",
         {"unexpected exception of type `int` (not a std::exception)\n"}},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.label);
        TestEntry entry;
        entry.name = "body";
        entry.body = returning_unit(c.body);
        const CompletedTest test = execute_test(entry, RunOptions{}, "body");
        EXPECT_EQ(test.outcome.kind, c.kind);
        EXPECT_EQ(test.failure_message, c.failure_message);
        if (c.kind == TestOutcome::Kind::ignored) {
            EXPECT_EQ(test.outcome.ignore_reason(entry).value_or(""), c.ignore_reason);
        }
        const std::string output = masked(test.captured);
        std::size_t at = 0;
        for (const std::string& part : c.in_order) {
            const std::size_t found = output.find(part, at);
            EXPECT_NE(found, std::string::npos) << "`" << part << "` in order in:\n" << output;
            at = found == std::string::npos ? at : found + part.size();
        }
    }
}

// An action left for the thread's end may skip a test that passed.
TEST(TestBodyEnd, ASkipInAnAtThreadExitActionIgnoresAPassingTest) {
    TestEntry entry;
    entry.name = "leaves_a_skip";
    entry.body = returning_unit([] { at_thread_exit([] { skip("cleanup found no server"); }); });
    CompletedTest test = execute_test(entry, RunOptions{}, "leaves_a_skip");
    run_thread_exit_actions(test, "leaves_a_skip");
    EXPECT_EQ(test.outcome.kind, TestOutcome::Kind::ignored);
    EXPECT_EQ(test.outcome.ignore_reason(entry).value_or(""), "cleanup found no server");
}

// Outside a test a non-fatal check has nobody to keep its failure: it fails as assert_ would.
TEST(TestBodyEnd, AnExpectationOutsideATestThrowsItsFailure) {
    EXPECT_THROW(expect_eq(1, 2), TestFailure);
}

}  // namespace
}  // namespace runner
