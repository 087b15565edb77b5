// Why a text is not a number: the renderings of number-parse errors, shared by the runner's own
// settings and by test programs that read numbers.
#pragma once

#include <string_view>

namespace runner {

inline constexpr std::string_view kNumberEmpty = "cannot parse integer from empty string";
inline constexpr std::string_view kNumberInvalidDigit = "invalid digit found in string";
inline constexpr std::string_view kNumberTooLarge = "number too large to fit in target type";
inline constexpr std::string_view kNumberTooSmall = "number too small to fit in target type";

}  // namespace runner
