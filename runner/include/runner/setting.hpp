// A test program's own environment settings, in the runner's number syntax.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace runner {

// A number setting of the program. runner::main checks it before a run starts: a value that is
// not a number of at least `minimum` stops the run with one "error: " line and status 101.
struct NumberSetting {
    std::string_view name;  // the whole variable name
    std::uint64_t minimum = 0;
};

// The setting's value; nothing when the variable is unset or not a number.
std::optional<std::uint64_t> number_setting(std::string_view name);

}  // namespace runner
