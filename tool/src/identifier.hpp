// Agent identifiers: every path built from one is checked through here first.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorl {

inline constexpr std::size_t max_identifier_length = 128;

// A plain name of ASCII letters, digits, '.', '_' and '-', not "." or "..", at most
// max_identifier_length bytes; such a name can never leave the directory it is joined to.
bool is_safe_identifier(std::string_view id);

}  // namespace quorl
