// Assertions for test bodies: each failed check throws a TestFailure that ends the test.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>
#include "runner/rendering.hpp"
#include "runner/source_location.hpp"
#include "runner/text_style.hpp"

namespace runner {

// Ends a test at its first failing check; the worker writes the failure report.
class TestFailure : public std::exception {
  public:
    // Records the throwing thread's backtrace when backtrace display is on.
    TestFailure(std::string message, SourceLocation location);
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    const SourceLocation& location() const { return location_; }
    const std::string& backtrace() const { return backtrace_; }
    // What the failure's details scopes (runner/failure_details.hpp) said when it was raised,
    // without their style marks, and where those were.
    const std::string& details() const { return details_.text; }
    const std::vector<StyleSpan>& details_styles() const { return details_.spans; }

  private:
    std::string message_;
    SourceLocation location_;
    std::string backtrace_;
    StyledText details_;
};

// Whether failures record a backtrace; set once by the entry point from the environment. A
// backtrace ends at the test body, counting the frames below it, unless `full`; `variable` is the
// setting that the count line names.
void set_backtrace_display(bool on, bool full = false, std::string_view variable = {});
bool backtrace_display();

[[noreturn]] inline void fail(std::string message,
                              SourceLocation location = SourceLocation::current()) {
    throw TestFailure(std::move(message), location);
}

// Renders an OS error: its code, its kind and the system's message.
std::string describe_system_error(const std::error_code& code);

// "assertion `left == right` failed[: message]" with both renderings on the lines below.
std::string equality_message(std::optional<std::string_view> message, const std::string& left,
                             const std::string& right);
// The same family for another relation: "assertion `left {relation} right` failed[: message]".
std::string comparison_message(std::string_view relation, std::optional<std::string_view> message,
                               const std::string& left, const std::string& right);
// The unified line diff of two texts ("\n--- left\n+++ right\n@@ …", as runner::unified_diff
// shows it) when either holds more than one line; otherwise nothing.
std::string text_mismatch_diff(std::string_view left, std::string_view right);

namespace detail {

template <class T>
concept text_like = std::same_as<T, std::string> || std::same_as<T, std::string_view> ||
    (std::is_array_v<T>&& std::same_as<std::remove_cv_t<std::remove_extent_t<T>>, char>);

template <class T>
std::string_view text_of(const T& text) {
    if constexpr (std::is_array_v<T>) {
        const std::string_view whole(text, std::extent_v<T>);
        return whole.substr(0, whole.find('\0'));
    } else {
        return text;
    }
}

// Integers compare by their values, whatever their signedness: -1 is less than 1u.
template <class T>
concept plain_integer = std::integral<T> && !std::same_as<T, bool> && !character<T>;

#define RUNNER_DEFINE_RELATION(name, relation, integers)      \
    template <class L, class R>                               \
    constexpr bool name(const L& left, const R& right) {      \
        if constexpr (plain_integer<L> && plain_integer<R>) { \
            return integers(left, right);                     \
        } else {                                              \
            return static_cast<bool>(left relation right);    \
        }                                                     \
    }
RUNNER_DEFINE_RELATION(holds_eq, ==, std::cmp_equal)
RUNNER_DEFINE_RELATION(holds_ne, !=, std::cmp_not_equal)
RUNNER_DEFINE_RELATION(holds_lt, <, std::cmp_less)
RUNNER_DEFINE_RELATION(holds_le, <=, std::cmp_less_equal)
RUNNER_DEFINE_RELATION(holds_gt, >, std::cmp_greater)
RUNNER_DEFINE_RELATION(holds_ge, >=, std::cmp_greater_equal)
#undef RUNNER_DEFINE_RELATION

template <class L, class R>
std::string equality_failure(std::optional<std::string_view> message, const L& left,
                             const R& right) {
    std::string out = equality_message(message, rendering(left), rendering(right));
    if constexpr (text_like<L> && text_like<R>) {
        out += text_mismatch_diff(text_of(left), text_of(right));
    }
    return out;
}

}  // namespace detail

// `left` is the observed value, `right` the expected one. Two texts of several lines that differ
// also show a line diff.
template <class L, class R>
void assert_eq(const L& left, const R& right, SourceLocation location = SourceLocation::current()) {
    if (!detail::holds_eq(left, right)) {
        fail(detail::equality_failure(std::nullopt, left, right), location);
    }
}

template <class L, class R>
void assert_eq_msg(const L& left, const R& right, std::string_view message,
                   SourceLocation location = SourceLocation::current()) {
    if (!detail::holds_eq(left, right)) {
        fail(detail::equality_failure(message, left, right), location);
    }
}

// The other relations, each in the same message family and with a `_msg` form.
#define RUNNER_DEFINE_COMPARISON(name, relation, holds)                                          \
    template <class L, class R>                                                                  \
    void name(const L& left, const R& right,                                                     \
              SourceLocation location = SourceLocation::current()) {                             \
        if (!detail::holds(left, right)) {                                                       \
            fail(comparison_message(#relation, std::nullopt, rendering(left), rendering(right)), \
                 location);                                                                      \
        }                                                                                        \
    }                                                                                            \
    template <class L, class R>                                                                  \
    void name##_msg(const L& left, const R& right, std::string_view message,                     \
                    SourceLocation location = SourceLocation::current()) {                       \
        if (!detail::holds(left, right)) {                                                       \
            fail(comparison_message(#relation, message, rendering(left), rendering(right)),      \
                 location);                                                                      \
        }                                                                                        \
    }
RUNNER_DEFINE_COMPARISON(assert_ne, !=, holds_ne)
RUNNER_DEFINE_COMPARISON(assert_lt, <, holds_lt)
RUNNER_DEFINE_COMPARISON(assert_le, <=, holds_le)
RUNNER_DEFINE_COMPARISON(assert_gt, >, holds_gt)
RUNNER_DEFINE_COMPARISON(assert_ge, >=, holds_ge)
#undef RUNNER_DEFINE_COMPARISON

// "assertion `condition is true` failed[: message]"; assert_false the same with "false".
void assert_true(bool condition, SourceLocation location = SourceLocation::current());
void assert_true_msg(bool condition, std::string_view message,
                     SourceLocation location = SourceLocation::current());
void assert_false(bool condition, SourceLocation location = SourceLocation::current());
void assert_false_msg(bool condition, std::string_view message,
                      SourceLocation location = SourceLocation::current());

// |left - right| <= tolerance, shown with the difference ("  diff: ") and the tolerance
// ("within: ") below the values. A NaN on either side never passes; equal infinities do, and an
// infinity is near nothing else. A negative or NaN tolerance fails the check as a mistake.
void assert_approx(double left, double right, double tolerance,
                   SourceLocation location = SourceLocation::current());
void assert_approx_msg(double left, double right, double tolerance, std::string_view message,
                       SourceLocation location = SourceLocation::current());

// "assertion `left contains right` failed[: message]": `part` is not inside `text`.
void assert_contains(std::string_view text, std::string_view part,
                     SourceLocation location = SourceLocation::current());
void assert_contains_msg(std::string_view text, std::string_view part, std::string_view message,
                         SourceLocation location = SourceLocation::current());

// Ends the test as ignored, with `reason` shown wherever the report shows an ignored test's reason,
// from the test's own thread, a thread it started with runner::start_thread or an action it left
// with runner::at_thread_exit.
// Not a failure, and not a std::exception: a test's own catch of std::exception lets it through.
class TestSkipped {
  public:
    explicit TestSkipped(std::string reason) : reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
};

[[noreturn]] inline void skip(std::string reason) {
    throw TestSkipped(std::move(reason));
}

namespace detail {

// The demangled name of a type, and of the exception being handled (call it only in a catch).
std::string type_name(const std::type_info& type);
std::string current_exception_type_name();

// The failure of a check on callables: what it threw instead of what was expected of it.
[[noreturn]] void fail_thrown(std::string_view expectation, SourceLocation location);

}  // namespace detail

// Calls `callable`, which must throw an `E` (or a type derived from it): returns what was
// thrown; fails when nothing or something else was. A failed check or a skip inside `callable`
// goes on as it would without the wrapper.
template <class E, class F>
E assert_throws(F&& callable, SourceLocation location = SourceLocation::current()) {
    const std::string expectation =
        "assertion `throws " + detail::type_name(typeid(E)) + "` failed";
    try {
        std::forward<F>(callable)();
    } catch (const E& thrown) {
        return thrown;
    } catch (const TestFailure&) {
        throw;
    } catch (const TestSkipped&) {
        throw;
    } catch (...) {
        detail::fail_thrown(expectation, location);
    }
    fail(expectation + ": nothing was thrown", location);
}

// Calls `callable`, which must not throw; what it threw is named in the failure.
template <class F>
void assert_nothrow(F&& callable, SourceLocation location = SourceLocation::current()) {
    try {
        std::forward<F>(callable)();
    } catch (const TestFailure&) {
        throw;
    } catch (const TestSkipped&) {
        throw;
    } catch (...) {
        detail::fail_thrown("assertion `does not throw` failed", location);
    }
}

// A step that had to succeed returned an error; `rendering` is the error's diagnostic form.
[[noreturn]] void fail_required_step(std::string_view rendering,
                                     SourceLocation location = SourceLocation::current());
// A value that had to be present was absent.
[[noreturn]] void fail_absent_value(SourceLocation location = SourceLocation::current());

}  // namespace runner
