// Renderings of characters, floating point and pointers in failed checks.
#include "runner/rendering.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "runner/text.hpp"
#include "runner/text_diff.hpp"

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

namespace runner {
namespace {

// The characters as UTF-8, escaped as a narrow text is; a code that is no character is shown by
// its number, never as U+FFFD, which could be in the text itself.
std::string quoted_codes(const std::u32string& codes) {
    std::string out = "\"";
    std::string run;
    const auto flush = [&] {
        const std::string quoted = quoted_visible(run);
        out.append(quoted, 1, quoted.size() - 2);
        run.clear();
    };
    for (const char32_t code : codes) {
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            flush();
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(code));
        } else {
            append_utf8(run, code);
        }
    }
    flush();
    return out + "\"";
}

std::u32string from_utf16(std::u16string_view text) {
    std::u32string codes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            codes.push_back(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else {
            codes.push_back(unit);
        }
    }
    return codes;
}

}  // namespace

std::string debug_string(std::u8string_view text) {
    return quoted_visible(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

std::string debug_string(std::u16string_view text) {
    return quoted_codes(from_utf16(text));
}

std::string debug_string(std::u32string_view text) {
    return quoted_codes(std::u32string(text));
}

std::string debug_string(std::wstring_view text) {
    if constexpr (sizeof(wchar_t) == 2) {
        std::u16string units(text.begin(), text.end());
        return debug_string(std::u16string_view(units));
    } else {
        return quoted_codes(std::u32string(text.begin(), text.end()));
    }
}

}  // namespace runner
