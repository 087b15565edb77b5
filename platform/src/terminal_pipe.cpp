// Recognition of the msys and cygwin pseudo-terminal pipe names, and the terminal decision over
// handle facts: the same on every system, so that they are tested everywhere.
#include "platform/terminal_pipe.hpp"

namespace platform {
namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Removes the leading run of characters that pass; false when there is none.
template <typename Pass>
bool consume_run(std::string_view& text, Pass pass) {
    std::size_t n = 0;
    while (n < text.size() && pass(text[n])) {
        ++n;
    }
    text.remove_prefix(n);
    return n > 0;
}

bool consume(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

}  // namespace

bool is_pseudo_terminal_pipe_name(std::string_view pipe_name) {
    std::string_view rest = pipe_name;
    if (!consume(rest, "\\msys-") && !consume(rest, "\\cygwin-")) {
        return false;
    }
    return consume_run(rest, is_hex_digit) && consume(rest, "-pty") &&
           consume_run(rest, is_digit) && consume(rest, "-") && !rest.empty();
}

bool counts_as_terminal(HandleKind kind, std::string_view pipe_name) {
    switch (kind) {
        case HandleKind::console:
            return true;
        case HandleKind::pipe:
            return is_pseudo_terminal_pipe_name(pipe_name);
        case HandleKind::other:
            break;
    }
    return false;
}

}  // namespace platform
