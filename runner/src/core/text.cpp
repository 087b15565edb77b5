// UTF-8 validation and lossy decoding, replacing each maximal invalid prefix by one U+FFFD.
#include "runner/text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace runner {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The end of the run of ASCII bytes from `i`, eight at a time: a captured output rendered into a
// failure message can be hundreds of MiB of it.
std::size_t ascii_run_end(std::string_view s, std::size_t i) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080U;
    for (std::uint64_t word = 0; i + sizeof word <= s.size(); i += sizeof word) {
        std::memcpy(&word, s.data() + i, sizeof word);
        if ((word & kHighBits) != 0) {
            break;
        }
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) {
        ++i;
    }
    return i;
}

// The end of the valid prefix of `s` from `i`.
std::size_t valid_prefix_end(std::string_view s, std::size_t i) {
    while ((i = ascii_run_end(s, i)) < s.size()) {
        const Utf8Char c = decode_utf8(s, i);
        if (!c.valid) {
            break;
        }
        i += c.length;
    }
    return i;
}

}  // namespace

// Decodes the character starting at `i`, which must be below the size. The first byte fixes how
// many continuation bytes follow and which range the second one may have.
Utf8Char decode_utf8(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        return {b0, 1, true};
    }
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    char32_t code_point = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        code_point = b0 & 0x1FU;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        lo = b0 == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        hi = b0 == 0xED ? 0x9F : 0xBF;  // no surrogates
        code_point = b0 & 0x0FU;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        lo = b0 == 0xF0 ? 0x90 : 0x80;  // no overlong forms
        hi = b0 == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
        code_point = b0 & 0x07U;
    } else {
        // Continuation bytes, 0xC0, 0xC1 and those from 0xF5 up cannot start a character.
        return {};
    }
    Utf8Char invalid;
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) {
            return invalid;
        }
        const unsigned char b = byte(i + k);
        // Only the second byte has the narrowed range; later ones take the full 0x80 to 0xBF.
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) {
            return invalid;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 0xE9.
        code_point = (code_point << 6) | (b & 0x3FU);
        // The invalid length grows with each accepted byte and leaves out the one that fails. For
        // E2 82 41 it is 2, so the 41 is decoded next as "A".
        invalid.length = k + 1;
    }
    return {code_point, need + 1, true};
}

bool is_valid_utf8(std::string_view bytes) {
    return valid_prefix_end(bytes, 0) == bytes.size();
}

std::string to_text_lossy(std::string_view bytes) {
    // Valid input (the common case) is returned as one copy without a second pass of appends.
    std::size_t i = valid_prefix_end(bytes, 0);
    std::string out(bytes.substr(0, i));
    while (i < bytes.size()) {
        const Utf8Char c = decode_utf8(bytes, i);
        out += c.valid ? bytes.substr(i, c.length) : kReplacement;
        i += c.length;
    }
    return out;
}

LossyText::LossyText(std::string_view bytes) {
    // Only one member is assigned: `bytes_` for valid input, `decoded_` when replacements are
    // needed.
    if (is_valid_utf8(bytes)) {
        bytes_ = bytes;
    } else {
        decoded_ = to_text_lossy(bytes);
    }
}

void append_utf8(std::string& out, char32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace runner
