// Quoting by the rules of each shell; cmd has no escape inside quotes, so a value is quoted whole
// and a double quote in it is doubled, as the Windows argument rules read it back.
#include "shell_line.hpp"

namespace golden {

Shell native_shell() {
#ifdef _WIN32
    return Shell::cmd;
#else
    return Shell::posix;
#endif
}

namespace {

bool is_plain(char c, Shell shell) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    const std::string_view safe = shell == Shell::posix ? "_@%+=:,./-" : "_+=:,./\\-";
    return safe.find(c) != std::string_view::npos;
}

}  // namespace

std::string shell_word(std::string_view word, Shell shell) {
    bool plain = !word.empty();
    for (const char c : word) {
        plain = plain && is_plain(c, shell);
    }
    if (plain) {
        return std::string(word);
    }
    std::string out;
    if (shell == Shell::posix) {
        out = "'";
        for (const char c : word) {
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        out += "'";
        return out;
    }
    out = "\"";
    for (const char c : word) {
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    out += "\"";
    return out;
}

std::string shell_line(const ShellCommand& command, Shell shell) {
    std::string line;
    if (shell == Shell::posix) {
        line = "cd " + shell_word(command.working_dir.string(), shell) + " &&";
        for (const auto& [name, value] : command.variables) {
            line += " " + name + "=" + shell_word(value, shell);
        }
    } else {
        line = "cd /d " + shell_word(command.working_dir.string(), shell);
        for (const auto& [name, value] : command.variables) {
            line += " && set " + shell_word(name + "=" + value, shell);
        }
        line += " &&";
    }
    line += " " + shell_word(command.program, shell);
    for (const std::string& arg : command.args) {
        line += " " + shell_word(arg, shell);
    }
    return line;
}

}  // namespace golden
