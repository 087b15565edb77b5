// Renderings and message forms of failed checks.
#include "runner/assert.hpp"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/backtrace.hpp"

namespace runner {
namespace {

std::atomic<bool> g_backtrace_display{false};

// The frames that raise a failure, left out of its backtrace so that it starts at the check
// that failed.
constexpr std::array<std::string_view, 6> kFailureMachinery = {"runner::TestFailure::TestFailure",
                                                               "runner::fail",
                                                               "runner::assert_eq",
                                                               "runner::assert_eq_msg",
                                                               "runner::fail_required_step",
                                                               "runner::fail_absent_value"};

}  // namespace

void set_backtrace_display(bool on) {
    g_backtrace_display = on;
}
bool backtrace_display() {
    return g_backtrace_display;
}

TestFailure::TestFailure(std::string message, SourceLocation location)
    : message_(std::move(message)),
      location_(location),
      backtrace_(backtrace_display() ? platform::current_backtrace(kFailureMachinery)
                                     : std::string()) {}

std::string debug_string(const Bytes& bytes) {
    return fmt::format("[{}]", fmt::join(bytes, ", "));
}

std::string debug_string(ByteView bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.bytes.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += std::to_string(static_cast<unsigned char>(bytes.bytes[i]));
    }
    out += ']';
    return out;
}

std::string debug_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", byte);
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

namespace {

// A short name for the kind of an OS error, in the manner of the standard error conditions.
std::string_view error_kind(const std::error_code& code) {
    const std::error_condition cond = code.default_error_condition();
    if (cond == std::errc::no_such_file_or_directory)
        return "not found";
    if (cond == std::errc::permission_denied || cond == std::errc::operation_not_permitted)
        return "permission denied";
    if (cond == std::errc::file_exists)
        return "already exists";
    if (cond == std::errc::not_a_directory)
        return "not a directory";
    if (cond == std::errc::is_a_directory)
        return "is a directory";
    if (cond == std::errc::resource_unavailable_try_again)
        return "would block";
    if (cond == std::errc::invalid_argument)
        return "invalid input";
    if (cond == std::errc::broken_pipe)
        return "broken pipe";
    if (cond == std::errc::interrupted)
        return "interrupted";
    if (cond == std::errc::no_space_on_device)
        return "storage full";
    if (cond == std::errc::read_only_file_system)
        return "read-only filesystem";
    if (cond == std::errc::directory_not_empty)
        return "directory not empty";
    if (cond == std::errc::not_enough_memory)
        return "out of memory";
    if (cond == std::errc::executable_format_error)
        return "executable format error";
    return "other";
}

}  // namespace

std::string describe_system_error(const std::error_code& code) {
    if (code.category() == std::system_category() || code.category() == std::generic_category()) {
        return fmt::format("os error {} ({}): {}", code.value(), error_kind(code), code.message());
    }
    return fmt::format("{} error {}: {}", code.category().name(), code.value(), code.message());
}

std::string equality_message(std::optional<std::string_view> message, const std::string& left,
                             const std::string& right) {
    if (message) {
        return fmt::format("assertion `left == right` failed: {}\n  left: {}\n right: {}", *message,
                           left, right);
    }
    return fmt::format("assertion `left == right` failed\n  left: {}\n right: {}", left, right);
}

void fail_required_step(std::string_view rendering, SourceLocation location) {
    fail(fmt::format("a required step returned an error: {}", rendering), location);
}

void fail_absent_value(SourceLocation location) {
    fail("a value that had to be present was absent", location);
}

}  // namespace runner
