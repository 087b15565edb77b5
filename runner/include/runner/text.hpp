// UTF-8 helpers shared by the runner and test programs.
#pragma once

#include <string>
#include <string_view>

namespace runner {

bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, replacing each invalid sequence by U+FFFD; valid text comes back unchanged.
std::string to_text_lossy(std::string_view bytes);

}  // namespace runner
