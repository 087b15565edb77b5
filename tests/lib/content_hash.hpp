// The content hash a pending golden file records of the golden file it was made against:
// SHA-256, written as 64 lower-case hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

namespace golden {

std::string sha256_hex(std::string_view bytes);

}  // namespace golden
