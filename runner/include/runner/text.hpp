// UTF-8 helpers shared by the runner and test programs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

// One character of UTF-8 text. When the bytes at a position start no valid sequence, `valid`
// is false and `length` counts the bytes of the longest prefix of a sequence there (at least 1):
// lossy decoding replaces them by one U+FFFD.
struct Utf8Char {
    char32_t code_point = 0xFFFD;
    std::size_t length = 1;
    bool valid = false;
};

// The character that starts at `pos` (< bytes.size()).
Utf8Char decode_utf8(std::string_view bytes, std::size_t pos);

bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 bytes of `code`; what is no character (a surrogate, beyond U+10FFFF) becomes
// U+FFFD.
void append_utf8(std::string& out, char32_t code);

// Decodes UTF-8, replacing each invalid sequence by U+FFFD; valid text comes back unchanged.
std::string to_text_lossy(std::string_view bytes);

// The text of some bytes without a second copy when they are valid UTF-8 (the common case):
// it views the bytes then, and owns a decoded copy only when something had to be replaced.
// The bytes must outlive it. Copies and moves carry the text along: the view is made on each
// call, never kept into a string that a copy or a move leaves behind.
class LossyText {
  public:
    explicit LossyText(std::string_view bytes);
    std::string_view view() const { return decoded_ ? std::string_view(*decoded_) : bytes_; }
    operator std::string_view() const { return view(); }

  private:
    std::string_view bytes_;              // the caller's bytes, when they were valid
    std::optional<std::string> decoded_;  // the decoded copy, when something was replaced
};

}  // namespace runner
