// The line diff that a mismatch of two texts of several lines adds to its message.
#include <fmt/format.h>
#include <dtl/dtl.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "runner/assert.hpp"

namespace runner {
namespace {

// Beyond this many lines on both sides together the diff is left out: the quadratic worst case
// of a diff must not hold up a failing test.
constexpr std::size_t kMostLines = 20000;

// Each line with its line feed, so that a missing one at the end is a difference too.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

void append_line(std::string& out, char mark, const std::string& line) {
    out += '\n';
    out += mark;
    if (!line.empty() && line.back() == '\n') {
        out.append(line, 0, line.size() - 1);
    } else {
        out += line;
        out += "\n\\ no line feed at the end";
    }
}

}  // namespace

std::string text_mismatch_diff(std::string_view left, std::string_view right) {
    const auto several_lines = [](std::string_view text) {
        const std::size_t feed = text.find('\n');
        return feed != std::string_view::npos && feed + 1 < text.size();
    };
    if (!several_lines(left) && !several_lines(right)) {
        return {};
    }
    const std::vector<std::string> a = lines_of(left);
    const std::vector<std::string> b = lines_of(right);
    if (a.size() + b.size() > kMostLines) {
        return fmt::format("\ndiff left out: {} and {} lines", a.size(), b.size());
    }
    dtl::Diff<std::string, std::vector<std::string>> diff(a, b);
    diff.compose();
    diff.composeUnifiedHunks();
    std::string out = "\ndiff (- left, + right):";
    for (const auto& hunk : diff.getUniHunks()) {
        out += fmt::format("\n@@ -{},{} +{},{} @@", hunk.a, hunk.b, hunk.c, hunk.d);
        for (const auto& common : hunk.common[0]) {
            append_line(out, ' ', common.first);
        }
        for (const auto& change : hunk.change) {
            const char mark = change.second.type == dtl::SES_ADD      ? '+'
                              : change.second.type == dtl::SES_DELETE ? '-'
                                                                      : ' ';
            append_line(out, mark, change.first);
        }
        for (const auto& common : hunk.common[1]) {
            append_line(out, ' ', common.first);
        }
    }
    return out;
}

}  // namespace runner
