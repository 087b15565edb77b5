// Agent identifiers: every path built from one is checked through here first.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorl {

inline constexpr std::size_t max_identifier_length = 128;

// A plain name of ASCII letters, digits, '.', '_' and '-', not "." or "..", at most
// max_identifier_length bytes; such a name can never leave the directory it is joined to.
bool is_safe_identifier(std::string_view id);

// Two different identifiers that a file system without regard to case (Windows, macOS) takes for
// one name. ASCII case only: a safe identifier has no other letters.
bool differ_only_in_case(std::string_view a, std::string_view b);

}  // namespace quorl
