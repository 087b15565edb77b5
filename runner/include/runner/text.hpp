// UTF-8 helpers shared by the runner and test programs.
#pragma once

#include <string>
#include <string_view>

namespace runner {

bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, replacing each invalid sequence by U+FFFD; valid text comes back unchanged.
std::string to_text_lossy(std::string_view bytes);

// The text of some bytes without a second copy when they are valid UTF-8 (the common case):
// it views the bytes then, and owns a decoded copy only when something had to be replaced.
// The bytes must outlive it.
class LossyText {
  public:
    explicit LossyText(std::string_view bytes);
    std::string_view view() const { return view_; }
    operator std::string_view() const { return view_; }

  private:
    std::string owned_;
    std::string_view view_;
};

}  // namespace runner
