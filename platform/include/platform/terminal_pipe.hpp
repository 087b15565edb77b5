// Whether a pipe's name is that of an msys or cygwin pseudo-terminal, whose programs on Windows
// see a pipe where a terminal is.
#pragma once

#include <string_view>

namespace platform {

// True for names of the form `\msys-<hex>-pty<digits>-<rest>` or `\cygwin-<hex>-pty<digits>-<rest>`
// (the rest being, for example, "from-master" or "to-master").
bool is_pseudo_terminal_pipe_name(std::string_view pipe_name);

}  // namespace platform
