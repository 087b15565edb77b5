// The Windows console behind standard output: its text attributes (colours).
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The current text attributes of the console behind standard output, or nothing when standard
// output is not a console or they cannot be read. Windows only.
std::optional<std::uint16_t> stdout_console_attributes();
// Sets the text attributes of the console behind standard output. Windows only.
void set_stdout_console_attributes(std::uint16_t attributes);

}  // namespace platform
