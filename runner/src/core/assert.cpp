// Renderings and message forms of failed checks.
#include "runner/assert.hpp"

#include <cxxabi.h>
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "platform/backtrace.hpp"
#include "runner/failure_details.hpp"
#include "runner/text_diff.hpp"

namespace runner {
namespace {

std::atomic<bool> g_backtrace_display{false};
// Set once by the entry point before any test runs.
bool g_full_backtraces = false;
std::string g_below_note;

// The frames that raise a failure, left out of its backtrace so that it starts at the check
// that failed.
constexpr std::array<std::string_view, 4> kFailureMachinery = {
    "runner::TestFailure::TestFailure", "runner::fail*", "runner::assert_*",
    "runner::(anonymous namespace)::check_*"};
// What calls a test body: the backtrace ends at the body, as the test's author reads it.
constexpr std::array<std::string_view, 2> kBodyCallers = {
    "runner::returning_unit*", "runner::(anonymous namespace)::call_body"};

}  // namespace

void set_backtrace_display(bool on, bool full, std::string_view variable) {
    g_full_backtraces = full;
    g_below_note = variable.empty()
                       ? std::string(" the test body")
                       : fmt::format(" the test body (`{}=full` shows them)", variable);
    g_backtrace_display = on;
}
bool backtrace_display() {
    return g_backtrace_display;
}

TestFailure::TestFailure(std::string message, SourceLocation location)
    : message_(std::move(message)),
      location_(location),
      backtrace_(backtrace_display()
                     ? platform::current_backtrace(platform::BacktraceShape{
                           kFailureMachinery,
                           g_full_backtraces ? std::span<const std::string_view>()
                                             : std::span<const std::string_view>(kBodyCallers),
                           g_below_note})
                     : std::string()),
      details_(take_styles(current_failure_details())) {}

namespace {

// One byte's rendering after the first: ", " and its decimal digits, padded to eight bytes so
// that it is copied with one fixed-size move.
struct ListItem {
    char text[8];
    unsigned char length;
};

constexpr std::array<ListItem, 256> make_list_items() {
    std::array<ListItem, 256> items{};
    for (unsigned value = 0; value < 256; ++value) {
        ListItem& item = items[value];
        item.text[0] = ',';
        item.text[1] = ' ';
        std::size_t at = 2;
        if (value >= 100) {
            item.text[at++] = static_cast<char>('0' + value / 100);
        }
        if (value >= 10) {
            item.text[at++] = static_cast<char>('0' + value / 10 % 10);
        }
        item.text[at++] = static_cast<char>('0' + value % 10);
        item.length = static_cast<unsigned char>(at);
    }
    return items;
}

constexpr std::array<ListItem, 256> list_items = make_list_items();

std::atomic<std::size_t> g_output_limit{kDefaultOutputLimit};

std::size_t item_size(unsigned char byte) {
    return 3 + static_cast<std::size_t>(byte >= 10) + static_cast<std::size_t>(byte >= 100);
}

// The list of a sequence too long for the output limit: its first and last items within `part`
// bytes of text each, and what is left out between them. Never as large as the whole list, so a
// flood's failure costs memory of the order of the limit, not five times the flood.
std::string cut_byte_list(const unsigned char* bytes, std::size_t count, std::size_t part) {
    std::size_t head = 0;
    for (std::size_t shown = 0; head < count && shown + item_size(bytes[head]) <= part; ++head) {
        shown += item_size(bytes[head]);
    }
    std::size_t tail = 0;
    for (std::size_t shown = 0;
         tail < count - head && shown + item_size(bytes[count - 1 - tail]) <= part; ++tail) {
        shown += item_size(bytes[count - 1 - tail]);
    }
    std::string out = "[";
    out.reserve(2 * part + 64);
    for (std::size_t i = 0; i < head; ++i) {
        out += std::to_string(bytes[i]);
        out += ", ";
    }
    const std::size_t left_out = count - head - tail;
    out += fmt::format("\u2026 {} byte{} not shown \u2026", left_out, left_out == 1 ? "" : "s");
    for (std::size_t i = count - tail; i < count; ++i) {
        out += ", ";
        out += std::to_string(bytes[i]);
    }
    out += ']';
    return out;
}

// Failure messages can hold a whole captured output (tens of MiB), so the list is written at
// memory speed: one allocation of the exact size, then each item copied from the table.
std::string byte_list(const unsigned char* bytes, std::size_t count) {
    if (count == 0) {
        return "[]";
    }
    // Every byte has one digit and a separator; those from 10 and from 100 one more digit each.
    std::size_t size = 2 + count + 2 * (count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        size +=
            static_cast<std::size_t>(bytes[i] >= 10) + static_cast<std::size_t>(bytes[i] >= 100);
    }
    // A quarter of the limit for the whole message side: the report and its details still fit.
    if (const std::size_t limit = g_output_limit.load(); limit != 0 && size > limit / 4) {
        return cut_byte_list(bytes, count, limit / 8);
    }
    std::string out(size, '\0');
    char* at = out.data();
    *at++ = '[';
    const ListItem& first = list_items[bytes[0]];
    std::memcpy(at, first.text + 2, first.length - 2U);
    at += first.length - 2U;
    // While two more items and the ']' follow, at least ten bytes remain from here on, so the
    // whole padded item fits; the last two are copied at their exact length.
    const std::size_t padded_end = count > 2 ? count - 2 : 1;
    std::size_t i = 1;
    for (; i < padded_end; ++i) {
        const ListItem& item = list_items[bytes[i]];
        std::memcpy(at, item.text, sizeof item.text);
        at += item.length;
    }
    for (; i < count; ++i) {
        const ListItem& item = list_items[bytes[i]];
        std::memcpy(at, item.text, item.length);
        at += item.length;
    }
    *at = ']';
    return out;
}

}  // namespace

void set_output_limit(std::size_t bytes) {
    g_output_limit = bytes;
}

std::size_t output_limit() {
    return g_output_limit;
}

std::string debug_string(const Bytes& bytes) {
    return byte_list(bytes.data(), bytes.size());
}

std::string debug_string(ByteView bytes) {
    return byte_list(reinterpret_cast<const unsigned char*>(bytes.bytes.data()),
                     bytes.bytes.size());
}

std::string debug_string(std::string_view text) {
    // Escaped as a diff's lines are: what reads the same in one reads the same in the other.
    return quoted_visible(text);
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

std::string comparison_message(std::string_view relation, std::optional<std::string_view> message,
                               const std::string& left, const std::string& right) {
    // The renderings can be whole captured outputs: one allocation, each part copied once.
    constexpr std::string_view head_start = "assertion `left ";
    constexpr std::string_view head_end = " right` failed";
    constexpr std::string_view message_mark = ": ";
    constexpr std::string_view left_mark = "\n  left: ";
    constexpr std::string_view right_mark = "\n right: ";
    std::string out;
    out.reserve(head_start.size() + relation.size() + head_end.size() +
                (message ? message_mark.size() + message->size() : 0) + left_mark.size() +
                left.size() + right_mark.size() + right.size());
    out += head_start;
    out += relation;
    out += head_end;
    if (message) {
        out += message_mark;
        out += *message;
    }
    out += left_mark;
    out += left;
    out += right_mark;
    out += right;
    return out;
}

std::string equality_message(std::optional<std::string_view> message, const std::string& left,
                             const std::string& right) {
    return comparison_message("==", message, left, right);
}

namespace {

void check_condition(bool condition, bool wanted, std::optional<std::string_view> message,
                     SourceLocation location) {
    if (condition != wanted) {
        fail(fmt::format("assertion `condition is {}` failed{}{}", wanted ? "true" : "false",
                         message ? ": " : "", message.value_or("")),
             location);
    }
}

void check_approx(double left, double right, double tolerance,
                  std::optional<std::string_view> message, SourceLocation location) {
    const std::string_view sep = message ? ": " : "";
    if (std::isnan(tolerance) || tolerance < 0) {
        // No pair of values is within such a tolerance: the check itself is wrong.
        fail(fmt::format("assertion `|left - right| <= tolerance` cannot hold{}{}\nwithin: {} "
                         "(a tolerance must be a number of at least 0)",
                         sep, message.value_or(""), rendering(tolerance)),
             location);
    }
    // Equal infinities have no finite difference; an infinity is near nothing but itself, at any
    // tolerance; a NaN anywhere makes every comparison false.
    const bool infinite = std::isinf(left) || std::isinf(right);
    if (left == right || (!infinite && std::fabs(left - right) <= tolerance)) {
        return;
    }
    fail(fmt::format("assertion `|left - right| <= tolerance` failed{}{}\n  left: {}\n right: "
                     "{}\n  diff: {}\nwithin: {}",
                     sep, message.value_or(""), rendering(left), rendering(right),
                     rendering(std::fabs(left - right)), rendering(tolerance)),
         location);
}

void check_contains(std::string_view text, std::string_view part,
                    std::optional<std::string_view> message, SourceLocation location) {
    if (text.find(part) == std::string_view::npos) {
        fail(comparison_message("contains", message, debug_string(text), debug_string(part)),
             location);
    }
}

}  // namespace

void assert_true(bool condition, SourceLocation location) {
    check_condition(condition, true, std::nullopt, location);
}
void assert_true_msg(bool condition, std::string_view message, SourceLocation location) {
    check_condition(condition, true, message, location);
}
void assert_false(bool condition, SourceLocation location) {
    check_condition(condition, false, std::nullopt, location);
}
void assert_false_msg(bool condition, std::string_view message, SourceLocation location) {
    check_condition(condition, false, message, location);
}
void assert_approx(double left, double right, double tolerance, SourceLocation location) {
    check_approx(left, right, tolerance, std::nullopt, location);
}
void assert_approx_msg(double left, double right, double tolerance, std::string_view message,
                       SourceLocation location) {
    check_approx(left, right, tolerance, message, location);
}
void assert_contains(std::string_view text, std::string_view part, SourceLocation location) {
    check_contains(text, part, std::nullopt, location);
}
void assert_contains_msg(std::string_view text, std::string_view part, std::string_view message,
                         SourceLocation location) {
    check_contains(text, part, message, location);
}

namespace detail {

std::string type_name(const std::type_info& type) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? demangled.get() : type.name();
}

std::string current_exception_type_name() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type != nullptr ? type_name(*type) : "unknown";
}

void fail_thrown(std::string_view expectation, SourceLocation location) {
    std::string thrown = "`" + current_exception_type_name() + "`";
    try {
        throw;
    } catch (const std::exception& error) {
        thrown += fmt::format(": {}", error.what());
    } catch (...) {
    }
    fail(fmt::format("{}: it threw {}", expectation, thrown), location);
}

}  // namespace detail

void fail_required_step(std::string_view rendering, SourceLocation location) {
    fail(fmt::format("a required step returned an error: {}", rendering), location);
}

void fail_absent_value(SourceLocation location) {
    fail("a value that had to be present was absent", location);
}

}  // namespace runner
