// The bound on what a report shows of one test's output: its start and its end, and between them
// how much was left out, so that one flooding test cannot make a report of gigabytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runner/text_style.hpp"

namespace runner {

// Cuts `captured` longer than `limit` (0: never) to its first and last `limit / 2` bytes, at
// character boundaries, with the line "[... N bytes of this test's output not shown; {variable}
// sets the bound ...]" between them. Styled parts in what is cut are dropped, later ones moved.
void bound_output(std::string& captured, std::vector<StyleSpan>& styles, std::size_t limit,
                  std::string_view variable);

}  // namespace runner
