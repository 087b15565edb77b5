// What failed checks say, in a program of its own: each test fails on purpose (or skips, or
// passes where a wrong comparison once failed) to show the message an adopter reads. With
// ADOPTER_DUPLICATE its registry holds a name twice.
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/assert.hpp"
#include "runner/declare.hpp"
#include "runner/expect.hpp"
#include "runner/main.hpp"
#include "runner/print.hpp"

namespace {

RUNNER_TEST(shows_an_invalid_byte_apart_from_the_replacement_character) {
    // The left text holds the lone byte 0xFF, which valid UTF-8 never contains, so a lossy
    // rendering would make it look like the right one. The space ends the hex escape, which would
    // otherwise take in the b of "byte".
    runner::assert_eq(std::string("bad \xff byte"), std::string("bad \uFFFD byte"));
}

RUNNER_TEST(shows_utf8_texts_as_texts) {
    runner::assert_eq(std::u8string(u8"caf\u00e9"), std::u8string(u8"cafe"));
}

RUNNER_TEST(shows_wide_texts_as_texts) {
    runner::assert_eq(std::wstring(L"na\u00efve"), std::wstring(L"naive"));
}

RUNNER_TEST(orders_signed_and_unsigned_by_value) {
    // Built-in operators would first turn -1 into 4294967295, neither less than 1u nor different
    // from 4294967295u; by value both checks hold.
    runner::assert_lt(-1, 1u);
    runner::assert_ne(-1, 4294967295u);
}

RUNNER_TEST(keeps_opposite_infinities_apart) {
    // The difference is infinite, and infinity <= infinity holds, so comparing it with the
    // tolerance alone would accept the pair.
    runner::assert_approx(INFINITY, -INFINITY, INFINITY);
}

RUNNER_TEST(refuses_a_negative_tolerance) {
    runner::assert_approx(1.0, 1.0, -0.5);
}

RUNNER_TEST(shows_the_difference_of_an_approximate_check) {
    runner::assert_approx(0.5, 0.25, 0.125);
}

RUNNER_TEST(skips_from_a_started_thread) {
    runner::start_thread([] { runner::skip("no device on this machine"); }).join();
}

RUNNER_TEST(lets_an_exception_escape) {
    throw std::runtime_error("the disk is full");
}

RUNNER_TEST(expects_a_throw_that_does_not_come) {
    runner::assert_throws<std::invalid_argument>([] { return 1; });
}

RUNNER_TEST(expects_a_throw_of_another_type) {
    // Both types derive from std::logic_error but not from each other, so a handler for the
    // expected one does not catch this.
    runner::assert_throws<std::invalid_argument>([] { throw std::out_of_range("index 3"); });
}

RUNNER_TEST(expects_no_throw) {
    runner::assert_nothrow([] { throw std::logic_error("not implemented"); });
}

RUNNER_TEST(goes_on_after_failed_expectations) {
    // 4 against 5 fails here and the false below fails too; only the last of the three
    // expectations holds.
    runner::expect_eq(2 + 2, 5);
    runner::print("the test went on\n");
    runner::expect_true(false);
    runner::expect_eq(3, 3);
}

}  // namespace

int main(int argc, char** argv) {
    static std::vector<runner::TestEntry> tests(runner::registered_tests().begin(),
                                                runner::registered_tests().end());
    if (std::getenv("ADOPTER_DUPLICATE") != nullptr) {
        // Copies the first entry to just behind itself: A, B, C becomes A, A, B, C. This needs at
        // least one registered test, since begin() + 1 must exist.
        tests.insert(tests.begin() + 1, tests.front());
    }
    return runner::main(argc, argv, {tests, "ADOPTER_"});
}
