// One line that a person can paste into a shell to run a command again by hand: the working
// directory, the variables and the arguments, quoted for a POSIX shell or, on Windows, for cmd.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace golden {

enum class Shell { posix, cmd };

// The shell of the system golden_live runs on.
Shell native_shell();

// One word, as a program's argument, that the shell hands on unchanged: left bare when it holds
// nothing the shell would take apart, else quoted ('…' for POSIX, with ' as '\''; "…" for cmd,
// written with ^"…^" and escapes where cmd would expand a % or a " ends the quotes).
std::string shell_word(std::string_view word, Shell shell);

struct ShellCommand {
    std::filesystem::path working_dir;
    std::vector<std::pair<std::string, std::string>> variables;
    std::string program;
    std::vector<std::string> args;
};

// POSIX: cd DIR && NAME=VALUE... PROGRAM ARGS...; cmd: cd /d DIR && set "NAME=VALUE" && ... &&
// PROGRAM ARGS..., for cmd as it starts (with delayed expansion off, where ! is no special).
std::string shell_line(const ShellCommand& command, Shell shell);

}  // namespace golden
