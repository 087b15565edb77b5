// Trimming of Unicode white space; bytes that are not UTF-8 are never white space and stay.
#include "unicode_trim.hpp"

#include <cstddef>

#include "runner/text.hpp"

namespace golden {
namespace {

// Takes one decoded code point, not a byte: 0x85 and 0xA0 here are U+0085 and U+00A0, which UTF-8
// writes in two bytes each.
bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_unicode(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const runner::Utf8Char c = runner::decode_utf8(text, begin);
        if (!is_unicode_white_space(c.code_point)) {
            break;
        }
        begin += c.length;
    }
    std::size_t end = text.size();
    // Text of white space alone has already brought begin to its size, so this loop does not run
    // and the result is empty.
    while (end > begin) {
        std::size_t start = end - 1;
        // Steps back over continuation bytes (10xxxxxx) to a lead byte. For a final U+3000, bytes
        // E3 80 80, start moves back two and end then drops by three.
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               end - start < 4) {
            --start;
        }
        if (!is_unicode_white_space(runner::decode_utf8(text, start).code_point)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace golden
