// Strict decimal reading of a 32-bit signed number: the first fault from the left decides the
// error, so an overflow met before a stray character wins over it.
#include "decimal_i32.hpp"

#include <cstddef>

#include "runner/number_errors.hpp"

namespace golden {

std::variant<std::int32_t, IntErrorKind> parse_i32(std::string_view text) {
    if (text.empty()) {
        return IntErrorKind::empty;
    }
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
        if (text.size() == 1) {
            return IntErrorKind::invalid_digit;
        }
    }
    // Accumulate toward the sign so that the minimum value needs no special case.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return IntErrorKind::invalid_digit;
        }
        const int digit = c - '0';
        value = value * 10 + (negative ? -digit : digit);
        if (value > INT32_MAX) {
            return IntErrorKind::too_large;
        }
        if (value < INT32_MIN) {
            return IntErrorKind::too_small;
        }
    }
    return static_cast<std::int32_t>(value);
}

std::string_view describe(IntErrorKind kind) {
    switch (kind) {
        case IntErrorKind::empty:
            return runner::kNumberEmpty;
        case IntErrorKind::invalid_digit:
            return runner::kNumberInvalidDigit;
        case IntErrorKind::too_large:
            return runner::kNumberTooLarge;
        case IntErrorKind::too_small:
            return runner::kNumberTooSmall;
    }
    return "invalid number";
}

}  // namespace golden
