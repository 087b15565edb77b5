// Checks that do not end the test: a failed one is recorded and the test goes on. The test fails
// at its end, and every recorded failure is reported then, in the order they happened (before
// the report of whatever else ended the test). Each reads as its assert_ twin's failure.
#pragma once

#include <string_view>
#include <utility>

#include "runner/assert.hpp"

namespace runner {

namespace detail {

// Keeps the failure for the end of the calling thread's test; outside a test it is thrown.
void record_failure(const TestFailure& failure);

template <class Check>
void expecting(Check&& check) {
    try {
        std::forward<Check>(check)();
    } catch (const TestFailure& failure) {
        record_failure(failure);
    }
}

}  // namespace detail

#define RUNNER_DEFINE_EXPECTATION(name, check)                                   \
    template <class L, class R>                                                  \
    void name(const L& left, const R& right,                                     \
              SourceLocation location = SourceLocation::current()) {             \
        detail::expecting([&] { check(left, right, location); });                \
    }                                                                            \
    template <class L, class R>                                                  \
    void name##_msg(const L& left, const R& right, std::string_view message,     \
                    SourceLocation location = SourceLocation::current()) {       \
        detail::expecting([&] { check##_msg(left, right, message, location); }); \
    }
RUNNER_DEFINE_EXPECTATION(expect_eq, assert_eq)
RUNNER_DEFINE_EXPECTATION(expect_ne, assert_ne)
RUNNER_DEFINE_EXPECTATION(expect_lt, assert_lt)
RUNNER_DEFINE_EXPECTATION(expect_le, assert_le)
RUNNER_DEFINE_EXPECTATION(expect_gt, assert_gt)
RUNNER_DEFINE_EXPECTATION(expect_ge, assert_ge)
#undef RUNNER_DEFINE_EXPECTATION

inline void expect_true(bool condition, SourceLocation location = SourceLocation::current()) {
    detail::expecting([&] { assert_true(condition, location); });
}
inline void expect_false(bool condition, SourceLocation location = SourceLocation::current()) {
    detail::expecting([&] { assert_false(condition, location); });
}
inline void expect_approx(double left, double right, double tolerance,
                          SourceLocation location = SourceLocation::current()) {
    detail::expecting([&] { assert_approx(left, right, tolerance, location); });
}
inline void expect_contains(std::string_view text, std::string_view part,
                            SourceLocation location = SourceLocation::current()) {
    detail::expecting([&] { assert_contains(text, part, location); });
}

}  // namespace runner
