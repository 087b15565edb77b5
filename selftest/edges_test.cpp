// golden_live at the edges, the same on every system: fed tools that leave processes behind or
// never end, stopped by --fail-fast, given hostile documents. Each run must end as documented
// and leave no sandbox home and no tool process behind. (The edges that differ between systems,
// interruption and output that cannot be written, are in edges_posix_test.cpp and
// edges_windows_test.cpp.)
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_run.hpp"
#include "leftovers.hpp"

namespace golden {
namespace {

constexpr int failed = 101;

// A tool that leaves a process behind in its group: it is ended at the tool's exit, so the test
// passes at once instead of waiting for the output to close.
TEST(ToolLifetime, WhatAToolLeavesInItsGroupIsEndedAtItsExit) {
    const ScratchDir scratch;
    const GoldenRun run =
        run_golden_live(scratch, SELFTEST_FAULTY_QUORL, {{"FAULTY_MODE", "leave_child"}},
                        {"--exact", "golden_list_empty"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(tool_notes(scratch).size(), 1U) << "the tool left no process";
    expect_nothing_left(scratch);
}

TEST(ToolLifetime, ARunPastTheToolTimeoutIsEndedWithWhatItStarted) {
    const ScratchDir scratch;
    const GoldenRun run = run_golden_live(scratch, SELFTEST_FAULTY_QUORL,
                                          {{"FAULTY_MODE", "hang"}, {"GOLDEN_TOOL_TIMEOUT", "1"}},
                                          {"--exact", "golden_list_empty"});
    EXPECT_EQ(run.status, failed) << describe(run);
    EXPECT_EQ(failure_message(run.report, "golden_list_empty"),
              "failed to run live.sh list: the tool ran longer than GOLDEN_TOOL_TIMEOUT (1 s) and "
              "was ended with everything it started")
        << describe(run);
    EXPECT_EQ(tool_notes(scratch).size(), 1U) << "the tool left no process";
    expect_nothing_left(scratch);
}

TEST(ToolLifetime, AnInvalidToolTimeoutStopsTheRunAtStart) {
    const ScratchDir scratch;
    for (const std::string_view value : {"abc", "0", "-1", ""}) {
        const GoldenRun run = run_golden_live(scratch, SELFTEST_QUORL,
                                              {{"GOLDEN_TOOL_TIMEOUT", std::string(value)}}, {});
        EXPECT_EQ(run.status, failed) << describe(run);
        EXPECT_NE(run.errors.find(fmt::format(
                      "GOLDEN_TOOL_TIMEOUT is `{}`, should be a number of at least 1.", value)),
                  std::string::npos)
            << describe(run);
        EXPECT_EQ(run.report, "") << describe(run);
    }
}

// An early end: the tests left running end their tools and remove their homes first.
TEST(EarlyEnd, FailFastEndsTheAbandonedTestsTools) {
    const ScratchDir scratch;
    const GoldenRun run =
        run_golden_live(scratch, SELFTEST_FAULTY_QUORL,
                        {{"FAULTY_MODE", "list_exit_3_others_hang"}, {"GOLDEN_UNSTABLE", ""}},
                        {"-Z", "unstable-options", "--fail-fast", "--test-threads", "4", "--exact",
                         "golden_list_empty", "golden_list_psyches_empty", "golden_unknown_cmd",
                         "golden_clear_psyche_none"});
    EXPECT_EQ(run.status, failed) << describe(run);
    EXPECT_NE(run.report.find("0 passed; 1 failed;"), std::string::npos) << describe(run);
    expect_nothing_left(scratch);
}

// Hostile output: a document nested 5,000 levels deep fails the pick-spec tests with their usual
// messages (the debug rendering cut with a mark), and the other tests still run.
TEST(HostileOutput, ADeeplyNestedDocumentFailsOnlyItsTest) {
    std::string cut;
    for (int i = 0; i < 64; ++i) {
        cut += "Array [";
    }
    cut += "Array [\u2026]" + std::string(64, ']');
    const std::string nested = std::string(5000, '[') + std::string(5000, ']');
    struct Row {
        std::string_view mode;
        std::string_view test;
        std::string message;
    };
    const Row rows[] = {
        {"zero_deep_kind", "pick_spec_zero_agents_emits_prompt_new",
         fmt::format("assertion `left == right` failed\n  left: {}\n right: \"prompt-new\"", cut)},
        {"resolve_deep_error", "pick_spec_resolve_invalid_id_returns_error",
         fmt::format("invalid id should set error field; got {{\"kind\":\"resolve\",\"error\":{}}}",
                     nested)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        const ScratchDir scratch;
        std::vector<std::string> args = built_in_tests_only();
        args.insert(args.end(), {"--test-threads", "2"});
        const GoldenRun run = run_golden_live(scratch, SELFTEST_FAULTY_QUORL,
                                              {{"FAULTY_MODE", std::string(row.mode)}}, args);
        EXPECT_EQ(run.status, failed) << run.errors;
        EXPECT_NE(run.report.find("test result: FAILED. 9 passed; 5 failed;"), std::string::npos)
            << run.errors;
        EXPECT_TRUE(failure_message(run.report, row.test) == row.message);
        expect_nothing_left(scratch);
    }
}

}  // namespace
}  // namespace golden
