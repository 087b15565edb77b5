// The text that --help prints: usage line, two-column option entries and notes.
#pragma once

#include <string>
#include <string_view>

#include "core/options.hpp"

namespace runner {

std::string help_text(std::string_view program_name, const EnvNames& names);

}  // namespace runner
