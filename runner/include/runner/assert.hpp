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
#include <vector>
#include "runner/rendering.hpp"
#include "runner/source_location.hpp"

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

  private:
    std::string message_;
    SourceLocation location_;
    std::string backtrace_;
};

// Whether failures record a backtrace; set once by the entry point from the environment.
void set_backtrace_display(bool on);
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

// `left` is the observed value, `right` the expected one.
template <class L, class R>
void assert_eq(const L& left, const R& right, SourceLocation location = SourceLocation::current()) {
    if (!(left == right)) {
        fail(equality_message(std::nullopt, rendering(left), rendering(right)), location);
    }
}

template <class L, class R>
void assert_eq_msg(const L& left, const R& right, std::string_view message,
                   SourceLocation location = SourceLocation::current()) {
    if (!(left == right)) {
        fail(equality_message(message, rendering(left), rendering(right)), location);
    }
}

// A step that had to succeed returned an error; `rendering` is the error's diagnostic form.
[[noreturn]] void fail_required_step(std::string_view rendering,
                                     SourceLocation location = SourceLocation::current());
// A value that had to be present was absent.
[[noreturn]] void fail_absent_value(SourceLocation location = SourceLocation::current());

}  // namespace runner
