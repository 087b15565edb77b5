// Trimming of Unicode white space, as golden exit codes and pick-spec documents are read.
#pragma once

#include <string_view>

namespace golden {

// Removes characters with the Unicode White_Space property from both ends of UTF-8 text.
std::string_view trim_unicode(std::string_view text);

}  // namespace golden
