// The one number syntax of the runner's options and variables: an optional "+" and decimal digits.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "runner/number_errors.hpp"

namespace runner {

// Either the value or the reason (kNumberEmpty, kNumberInvalidDigit or kNumberTooLarge).
struct NumberResult {
    std::variant<std::uint64_t, std::string_view> result;

    bool ok() const { return std::holds_alternative<std::uint64_t>(result); }
    std::uint64_t value() const { return std::get<std::uint64_t>(result); }
    std::string_view reason() const { return std::get<std::string_view>(result); }
};

// Reads the text left to right, so the first fault met decides the reason.
NumberResult parse_number(std::string_view text);

}  // namespace runner
