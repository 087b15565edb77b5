// A project adopting the runner, as a new user would write it: checks that fail on purpose to
// show the values and places they report, a test that skips itself, and main. Its second file
// holds tests whose names CTest's language would split or swallow.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "check_helper.hpp"
#include "runner/assert.hpp"
#include "runner/declare.hpp"
#include "runner/main.hpp"
#include "runner/print.hpp"

namespace adopter {

std::vector<runner::TestEntry> odd_names();

}  // namespace adopter

namespace {

enum class Mode { plain = 1, fancy = 4 };

RUNNER_TEST(fails_on_chars) {
    runner::assert_eq('a', 'b');
}

RUNNER_TEST(fails_on_doubles) {
    runner::assert_eq(0.1 + 0.2, 0.3);
}

RUNNER_TEST(fails_on_pointers) {
    const int one = 1;
    const int* const none = nullptr;
    runner::assert_eq(&one, none);
}

RUNNER_TEST(fails_on_enums) {
    runner::assert_eq(Mode::plain, Mode::fancy);
}

RUNNER_TEST(fails_in_a_helper) {
    adopter::check_even(3);
}

RUNNER_TEST(fails_by_exit) {
    std::exit(0);
}

RUNNER_TEST(fails_by_abort) {
    runner::print("output before the abort\n");
    std::abort();
}

RUNNER_TEST(fails_by_terminate) {
    std::terminate();
}

RUNNER_TEST(fails_by_a_throwing_thread) {
    std::thread([] { throw std::runtime_error("thrown on a thread"); }).join();
}

RUNNER_TEST(fails_on_a_started_thread) {
    runner::start_thread([] { runner::fail("failed on a started thread"); }).join();
}

RUNNER_TEST(prints_from_a_stray_thread) {
    std::thread([] { std::cout << "printed by a thread of no test\n" << std::flush; }).join();
}

RUNNER_TEST(passes_close_enough) {
    runner::assert_approx(0.1 + 0.2, 0.3, 1e-12);
}

// Its name is inside the one above: its CTest test must run it alone.
RUNNER_TEST(passes) {
    runner::assert_eq(1 + 1, 2);
}

RUNNER_TEST(skips_without_a_database) {
    runner::skip("no database here");
}

}  // namespace

int main(int argc, char** argv) {
    // The project's check breaks the listing on purpose, to see the build keep the program.
    if (std::getenv("ADOPTER_BREAK_LISTING") != nullptr) {
        std::fputs("listing broken on purpose\n", stderr);
        return 3;
    }
    static std::vector<runner::TestEntry> tests = [] {
        std::vector<runner::TestEntry> all(runner::registered_tests().begin(),
                                           runner::registered_tests().end());
        for (runner::TestEntry& entry : adopter::odd_names()) {
            all.push_back(std::move(entry));
        }
        std::sort(all.begin(), all.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        return all;
    }();
    return runner::main(argc, argv, {tests, "ADOPTER_"});
}
