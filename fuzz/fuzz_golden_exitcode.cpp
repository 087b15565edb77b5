// Fuzzes the reading of golden exit-code files: UTF-8 check, Unicode trim and strict decimal
// parse, each compared with a plain reference so that a wrong answer stops the run too.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <variant>

#include "decimal_i32.hpp"
#include "runner/text.hpp"
#include "unicode_trim.hpp"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool is_ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// What the strict parser must answer for text with no white space at either end. Like the
// parser, it reports the first fault met from the left: an overflow before a stray character
// wins over it.
std::variant<std::int32_t, golden::IntErrorKind> reference_parse(std::string_view text) {
    using golden::IntErrorKind;
    if (text.empty()) {
        return IntErrorKind::empty;
    }
    const bool negative = text.front() == '-';
    std::string_view digits = text;
    if (digits.front() == '+' || negative) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return IntErrorKind::invalid_digit;
    }
    const std::size_t stray = digits.find_first_not_of("0123456789");
    const std::string_view run = digits.substr(0, stray);
    if (!run.empty()) {
        // from_chars reads a minus sign itself and takes no plus sign.
        const char* const first = negative ? run.data() - 1 : run.data();
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(first, run.data() + run.size(), value);
        if (error == std::errc::result_out_of_range) {
            return negative ? IntErrorKind::too_small : IntErrorKind::too_large;
        }
        check(error == std::errc{} && end == run.data() + run.size());
        if (stray == std::string_view::npos) {
            return value;
        }
    }
    return IntErrorKind::invalid_digit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The trim must stay inside any bytes it is given, valid or not.
    const std::string_view trimmed = golden::trim_unicode(input);
    check(trimmed.data() >= input.data() &&
          trimmed.data() + trimmed.size() <= input.data() + input.size());

    if (!runner::is_valid_utf8(input)) {
        return 0;
    }
    check(golden::trim_unicode(trimmed) == trimmed);
    if (!trimmed.empty()) {
        check(!is_ascii_space(trimmed.front()) && !is_ascii_space(trimmed.back()));
    }

    const auto parsed = golden::parse_i32(trimmed);
    check(parsed == reference_parse(trimmed));
    if (const auto* kind = std::get_if<golden::IntErrorKind>(&parsed)) {
        check(!golden::describe(*kind).empty());
    }
    return 0;
}
