// What counts as a terminal for standard output on Windows: a console, or a pipe whose name is
// that of an msys or cygwin pseudo-terminal (their programs see a pipe where a terminal is).
// Decided from facts about the handle, the same on every system, so that it is tested everywhere.
#pragma once

#include <string_view>

namespace platform {

// What a standard handle is, as far as telling a terminal goes. A character device that is not
// a console (the null device) is `other`.
enum class HandleKind { console, pipe, other };

// True for names of the form `\msys-<hex>-pty<digits>-<rest>` or `\cygwin-<hex>-pty<digits>-<rest>`
// (the rest being, for example, "from-master" or "to-master").
bool is_pseudo_terminal_pipe_name(std::string_view pipe_name);

// A console, or a pipe with a pseudo-terminal's name; `pipe_name` matters only for a pipe.
bool counts_as_terminal(HandleKind kind, std::string_view pipe_name);

}  // namespace platform
