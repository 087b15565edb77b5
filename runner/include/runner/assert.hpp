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
    // What the failure's details scopes (runner/failure_details.hpp) said when it was raised.
    const std::string& details() const { return details_; }

  private:
    std::string message_;
    SourceLocation location_;
    std::string backtrace_;
    std::string details_;
};

// Whether failures record a backtrace; set once by the entry point from the environment.
void set_backtrace_display(bool on);
bool backtrace_display();

[[noreturn]] inline void fail(std::string message,
                              SourceLocation location = SourceLocation::current()) {
    throw TestFailure(std::move(message), location);
}

// Raw bytes, rendered as a list of decimal byte values.
using Bytes = std::vector<unsigned char>;

// Raw bytes held elsewhere (a captured output, a file), compared and rendered like Bytes
// without copying them.
struct ByteView {
    std::string_view bytes;
    bool operator==(const ByteView&) const = default;
};

// Value renderings used in equality messages. Types of a test program add their own
// `debug_string` overloads in their namespace; lookup finds them by argument.
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) std::string debug_string(T value) {
    return std::to_string(value);
}
inline std::string debug_string(bool value) {
    return value ? "true" : "false";
}
std::string debug_string(const Bytes& bytes);
std::string debug_string(ByteView bytes);
// A text is shown in double quotes with quotes, backslashes and control characters escaped.
std::string debug_string(std::string_view text);
inline std::string debug_string(const std::string& text) {
    return debug_string(std::string_view(text));
}
inline std::string debug_string(const char* text) {
    return debug_string(std::string_view(text));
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
        fail(equality_message(std::nullopt, debug_string(left), debug_string(right)), location);
    }
}

template <class L, class R>
void assert_eq_msg(const L& left, const R& right, std::string_view message,
                   SourceLocation location = SourceLocation::current()) {
    if (!(left == right)) {
        fail(equality_message(message, debug_string(left), debug_string(right)), location);
    }
}

// A step that had to succeed returned an error; `rendering` is the error's diagnostic form.
[[noreturn]] void fail_required_step(std::string_view rendering,
                                     SourceLocation location = SourceLocation::current());
// A value that had to be present was absent.
[[noreturn]] void fail_absent_value(SourceLocation location = SourceLocation::current());

}  // namespace runner
