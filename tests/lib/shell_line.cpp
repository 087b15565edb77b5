// Quoting by the rules of each shell. cmd expands every %NAME% of a line, inside quotes too,
// and splits it at & | < > outside quotes, where ^ takes the next character literally; a program
// then reads its arguments by the Windows rules, where \" is a quote. cmd on Windows expands
// before it drops the ^ escapes and wine's cmd after, so a % is kept from expanding by a form
// both read alike rather than by a ^.
#include "shell_line.hpp"

#include <string_view>

#include "platform/path_text.hpp"

namespace golden {

Shell native_shell() {
#ifdef _WIN32
    return Shell::cmd;
#else
    return Shell::posix;
#endif
}

namespace {

// How a word reaches what reads it: as a program's argument, split by the Windows argument rules;
// or as the program itself or the text of cd and set, taken as it is, quotes aside.
enum class CmdRole { argument, text };

bool is_plain(char c, Shell shell) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // cmd also splits at , ; and = outside quotes.
    const std::string_view safe = shell == Shell::posix ? "_@%+=:,./-" : "_+:./\\-";
    return safe.find(c) != std::string_view::npos;
}

bool is_plain(std::string_view word, Shell shell) {
    bool plain = !word.empty();
    for (const char c : word) {
        plain = plain && is_plain(c, shell);
    }
    return plain;
}

std::string posix_word(std::string_view word) {
    if (is_plain(word, Shell::posix)) {
        return std::string(word);
    }
    std::string out = "'";
    for (const char c : word) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The text between the quotes that the Windows argument rules read back as `word`: a quote as
// \", and backslashes doubled where a quote follows them (the closing one included).
std::string argument_body(std::string_view word) {
    std::string out;
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out;
}

// The text cmd reads back as `text`, in quotes. Each % is written %%CD:~0,0%, which cmd reads as a
// kept % and an empty piece of a variable that always exists. Each quote of the text turns cmd's
// quoting off or on again, and where it is off cmd's specials are escaped with ^; a text with an
// odd number of quotes ends with an escaped quote, which cmd does not count.
std::string cmd_quoted(std::string_view text) {
    std::string out = "\"";
    bool inside = true;
    for (const char c : text) {
        if (c == '%') {
            out += "%%CD:~0,0%";
            continue;
        }
        if (c == '"') {
            inside = !inside;
        } else if (!inside && std::string_view("^&|<>()").find(c) != std::string_view::npos) {
            out += '^';
        }
        out += c;
    }
    return out + (inside ? "\"" : "^\"");
}

// The word quoted, even where it could stand bare.
std::string cmd_quoted(std::string_view word, CmdRole role) {
    return cmd_quoted(role == CmdRole::argument ? argument_body(word) : std::string(word));
}

std::string cmd_word(std::string_view word, CmdRole role) {
    return is_plain(word, Shell::cmd) ? std::string(word) : cmd_quoted(word, role);
}

}  // namespace

std::string shell_word(std::string_view word, Shell shell) {
    return shell == Shell::posix ? posix_word(word) : cmd_word(word, CmdRole::argument);
}

std::string shell_line(const ShellCommand& command, Shell shell) {
    const std::string dir = platform::path_to_utf8(command.working_dir);
    std::string line;
    if (shell == Shell::posix) {
        line = "cd " + posix_word(dir) + " &&";
        for (const auto& [name, value] : command.variables) {
            line += " " + name + "=" + posix_word(value);
        }
        line += " " + posix_word(command.program);
        for (const std::string& arg : command.args) {
            line += " " + posix_word(arg);
        }
        return line;
    }
    line = "cd /d " + cmd_word(dir, CmdRole::text);
    for (const auto& [name, value] : command.variables) {
        // Always quoted: unquoted, cmd keeps the blank before the next && in the value.
        line += " && set " + cmd_quoted(name + "=" + value, CmdRole::text);
    }
    line += " && " + cmd_word(command.program, CmdRole::text);
    for (const std::string& arg : command.args) {
        line += " " + cmd_word(arg, CmdRole::argument);
    }
    return line;
}

}  // namespace golden
