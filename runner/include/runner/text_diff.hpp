// Multi-line texts shown so that every byte can be seen, and the unified diff between two of
// them: what a failing comparison of outputs shows beside its message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

// One line (without its line feed) with what the eye cannot see spelled out: `\r`, `\t`, `\0`,
// `\x1b` for other control characters, `\xff` for each byte of invalid UTF-8, `\\` for a
// backslash. Valid printable UTF-8 is kept as it is.
std::string visible_line(std::string_view bytes);

// A text as a failed check shows it: in double quotes, escaped as visible_line escapes a line,
// with a double quote as `\"` and a line feed as `\n`.
std::string quoted_visible(std::string_view bytes);

// `bytes` as visible lines, each after `indent` and ending in a line feed; a last line without a
// line feed is followed by "\ no line feed at the end". At most `limit` bytes of `bytes` are
// shown; a cut says how many were left out. Empty bytes give "{indent}(nothing)\n".
std::string visible_text(std::string_view bytes, std::string_view indent, std::size_t limit);

struct DiffLabels {
    std::string_view before;  // after "--- "
    std::string_view after;   // after "+++ "
};

// A unified diff from `before` to `after` by lines, with `context` lines around each change;
// lines are shown as visible_line shows them, a last line without a line feed differs from the
// same line with one. Empty when the texts are equal. Very long inputs are compared in their first
// lines only and long outputs are cut; each cut is said in the diff. `with_styles` marks removed
// and added lines (runner/text_style.hpp), and in a run of removed lines followed by as many added
// ones, the part of each line that differs from its partner.
std::string unified_diff(std::string_view before, std::string_view after, const DiffLabels& labels,
                         std::size_t context = 3, bool with_styles = false);

// Which line of `text` (0-based; lines end at line feeds) is most like `wanted`: the one that
// keeps the most of `wanted` in order, the shorter edit on a tie, the first on a second tie. Only
// the first lines and the start of long lines are compared, as in unified_diff. Nothing when
// `text` is empty.
std::optional<std::size_t> closest_line(std::string_view text, std::string_view wanted);

}  // namespace runner
