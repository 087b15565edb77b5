// Self-registration across files: every declared test in one registry sorted by name, two of one
// name refused with both places, and a helper's failure reported at the helper's file.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "registration_helper.hpp"
#include "runner/declare.hpp"
#include "runner/main.hpp"

namespace {

RUNNER_TEST(registered_zeta) {}

RUNNER_TEST(registered_twice) {}

RUNNER_TEST(registered_helper_fails) {
    // Zero is the smallest value that breaks `value > 0`, so the assertion inside the helper fails
    // with left 0 and right 0.
    runner::check_positive(0);
}

}  // namespace

namespace runner {
namespace {

struct MainRun {
    int status = 0;
    std::string out;
    std::string err;
};

// The pointers in `argv` lead into the strings of `args`, so the program name goes in first and
// `args` must not change afterwards. Both streams are captured only around the call to `main`, and
// its status is returned rather than ending the process.
MainRun run_main(Registry registry, std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    MainRun run;
    run.status = main(static_cast<int>(argv.size()), argv.data(), {registry, "REGISTRATION_TEST_"});
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

// Keeps registry order and duplicates, so the caller can check both; the prefix leaves out tests
// that other files may have registered.
std::vector<std::string> names(Registry registry) {
    std::vector<std::string> out;
    for (const TestEntry& entry : registry) {
        if (entry.name.starts_with("registered_")) {
            out.emplace_back(entry.name);
        }
    }
    return out;
}

TEST(Registration, TestsOfEveryFileInOneRegistrySortedByName) {
    EXPECT_EQ(
        names(registered_tests()),
        (std::vector<std::string>{"registered_alpha", "registered_helper_fails", "registered_twice",
                                  "registered_twice", "registered_zeta"}));
    for (const TestEntry& entry : registered_tests()) {
        if (entry.name == "registered_zeta") {
            EXPECT_EQ(entry.source_path, "runner/tests/driver/registration_test.cpp");
            // Place of the name inside the declaration: `RUNNER_TEST(` fills 12 columns, so the
            // name starts at 13. Adding or removing lines above the declarations changes this
            // number and those in the pattern of the next test.
            EXPECT_EQ(entry.start_line, 15U);
            EXPECT_EQ(entry.start_col, 13U);
        }
    }
}

TEST(Registration, TwoTestsOfOneNameStopTheRunnerNamingBothPlaces) {
    const MainRun run = run_main(registered_tests(), {"--list"});
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, "");
    // The program's mistake, at its own places: one error line, no report of the runner's source.
    EXPECT_TRUE(std::regex_match(
        run.err,
        std::regex("error: the test registry holds the name \"registered_twice\" twice: at "
                   "runner/tests/driver/registration_(test|other_file)\\.cpp:1[07]:13 and "
                   "at runner/tests/driver/registration_(test|other_file)\\.cpp:1[07]:13\n")))
        << run.err;
}

TEST(Registration, AHelpersFailureIsReportedAtTheHelpersFile) {
    // The full registry would be refused for its duplicate name, also with status 101, so the
    // failing test is run alone.
    std::vector<TestEntry> unique;
    for (const TestEntry& entry : registered_tests()) {
        if (entry.name == "registered_helper_fails") {
            unique.push_back(entry);
        }
    }
    const MainRun run = run_main(unique, {});
    EXPECT_EQ(run.status, 101);
    // (The compilers name different columns of the call.)
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex("panicked at runner/tests/driver/registration_helper\\.hpp:9:[0-9]+:\n"
                            "assertion `left > right` failed\n  left: 0\n right: 0\n")))
        << run.out;
}

}  // namespace
}  // namespace runner
