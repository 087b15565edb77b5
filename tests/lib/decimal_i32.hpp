// Strict decimal reading of a 32-bit signed number, as a golden exit code is written, with the
// kind of error when the text is not one.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

namespace golden {

// One optional sign, then digits only.
enum class IntErrorKind { empty, invalid_digit, too_large, too_small };
std::variant<std::int32_t, IntErrorKind> parse_i32(std::string_view text);

// The rendering of an error kind, as the runner renders its own number errors.
std::string_view describe(IntErrorKind kind);

}  // namespace golden
