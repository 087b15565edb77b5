// Parses the runner's unsigned 64-bit numbers without locale, whitespace or sign tolerance.
#include "core/number.hpp"

#include <limits>

namespace runner {

NumberResult parse_number(std::string_view text) {
    if (text.empty()) {
        return {kNumberEmpty};
    }
    std::string_view digits = text;
    // One plus is skipped; "+" alone and "++5" are both invalid digits.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty()) {
            return {kNumberInvalidDigit};
        }
    }
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return {kNumberInvalidDigit};
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the value cannot wrap. At 1844674407370955161 a next digit
        // 5 still fits and gives the maximum, while 6 is refused.
        if (value > (max - digit) / 10) {
            return {kNumberTooLarge};
        }
        value = value * 10 + digit;
    }
    return {value};
}

}  // namespace runner
