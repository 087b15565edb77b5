// The one number syntax of the runner's options and variables: an optional "+" and decimal digits.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

namespace runner {

// Why a text is not a number; the texts are part of the runner's messages.
inline constexpr std::string_view kNumberEmpty = "cannot parse integer from empty string";
inline constexpr std::string_view kNumberInvalidDigit = "invalid digit found in string";
inline constexpr std::string_view kNumberTooLarge = "number too large to fit in target type";

// Either the value or the reason (one of the three texts above).
struct NumberResult {
    std::variant<std::uint64_t, std::string_view> result;

    bool ok() const { return std::holds_alternative<std::uint64_t>(result); }
    std::uint64_t value() const { return std::get<std::uint64_t>(result); }
    std::string_view reason() const { return std::get<std::string_view>(result); }
};

// Reads the text left to right, so the first fault met decides the reason.
NumberResult parse_number(std::string_view text);

}  // namespace runner
