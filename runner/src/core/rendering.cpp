// Renderings of characters, floating point and pointers in failed checks.
#include "runner/rendering.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "runner/text.hpp"

namespace runner::detail {
namespace {

// Escaped as in texts, so that a character reads the same in either.
void append_escaped(std::string& out, char32_t code, bool narrow) {
    switch (code) {
        case U'\'':
            out += "\\'";
            return;
        case U'\\':
            out += "\\\\";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\t':
            out += "\\t";
            return;
        case U'\0':
            out += "\\0";
            return;
        default:
            break;
    }
    if (code < 0x20 || code == 0x7F || (narrow && code >= 0x80) ||
        (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        // A lone byte of a longer UTF-8 sequence, a surrogate or no character at all.
        out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(code));
        return;
    }
    append_utf8(out, code);
}

// {fmt}'s shortest round-trip form, marked as floating point when it reads as an integer.
template <class F>
std::string shortest(F value) {
    std::string out = fmt::format("{}", value);
    if (std::isfinite(value) && out.find_first_of(".e") == std::string::npos) {
        out += ".0";
    }
    return out;
}

}  // namespace

std::string character_text(char32_t code, bool narrow) {
    std::string out = "'";
    append_escaped(out, code, narrow);
    out += fmt::format("' ({})", static_cast<std::uint32_t>(code));
    return out;
}

std::string floating_text(double value) {
    return shortest(value);
}
std::string floating_text(float value) {
    return shortest(value);
}
std::string floating_text(long double value) {
    return shortest(value);
}

std::string pointer_text(std::uintptr_t address) {
    return fmt::format("{:#x}", address);
}

}  // namespace runner::detail
