// The diff's edit script comes from dtl; only the reading of lines and the display are ours.
#include "runner/text_diff.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

// dtl includes <iostream> for printing helpers this file never calls; kept out (by its guard),
// the streams are not constructed before main of every program that can show a diff.
#include "core/standard_streams.hpp"
#define _GLIBCXX_IOSTREAM 1
#include <dtl/dtl.hpp>

#include "runner/assert.hpp"
#include "runner/text.hpp"
#include "runner/text_style.hpp"

namespace runner {
namespace {

// Bounds that keep a diff of huge outputs quick and readable: dtl's time grows with the product
// of the lengths and the distance, and nobody reads a diff of ten thousand lines.
constexpr std::size_t kMaxDiffLines = 2000;
constexpr std::size_t kMaxLineBytes = 512;
constexpr std::size_t kMaxDiffOutputLines = 400;

struct Lines {
    std::vector<std::string_view> lines;  // each with its line feed when it had one; views
    bool cut = false;                     // lines after kMaxDiffLines were left out
};

Lines split_lines(std::string_view text) {
    Lines result;
    std::size_t at = 0;
    while (at < text.size()) {
        if (result.lines.size() == kMaxDiffLines) {
            result.cut = true;
            break;
        }
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        result.lines.emplace_back(text.substr(at, next - at));
        at = next;
    }
    return result;
}

void append_escaped_byte(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += fmt::format("\\x{:02x}", byte);
    }
}

// A line as the diff shows it: its visible text cut to kMaxLineBytes of input, then what is
// left out; `has_feed` says whether it ended in a line feed.
struct ShownLine {
    std::string body;
    bool has_feed = false;
};

ShownLine shown_line(std::string_view line) {
    ShownLine shown;
    shown.has_feed = !line.empty() && line.back() == '\n';
    std::string_view body = line;
    if (shown.has_feed) {
        body.remove_suffix(1);
    }
    if (body.size() > kMaxLineBytes) {
        shown.body = visible_line(body.substr(0, kMaxLineBytes));
        shown.body += fmt::format(" [... {} more bytes of this line]", body.size() - kMaxLineBytes);
    } else {
        shown.body = visible_line(body);
    }
    return shown;
}

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The bytes [begin, end) of `body` that differ from `other`: what is left between the longest
// common start and end, kept to whole characters.
std::pair<std::size_t, std::size_t> changed_part(std::string_view body, std::string_view other) {
    std::size_t prefix = 0;
    while (prefix < body.size() && prefix < other.size() && body[prefix] == other[prefix]) {
        ++prefix;
    }
    while (prefix > 0 && prefix < body.size() && is_continuation(body[prefix])) {
        --prefix;
    }
    std::size_t suffix = 0;
    while (suffix < body.size() - prefix &&
           suffix < other.size() - std::min(prefix, other.size()) &&
           body[body.size() - 1 - suffix] == other[other.size() - 1 - suffix]) {
        ++suffix;
    }
    while (suffix > 0 && is_continuation(body[body.size() - suffix])) {
        --suffix;
    }
    return {prefix, body.size() - suffix};
}

// One line of the diff with its mark; with styles, the whole line in `line_style` and, given a
// partner, the part that differs from it in `change_style`.
std::string diff_line(char mark, const ShownLine& line, bool with_styles, TextStyle line_style,
                      TextStyle change_style, const ShownLine* partner) {
    std::string out;
    const std::string text = std::string(1, mark) + line.body;
    if (!with_styles || mark == ' ') {
        out = text;
    } else if (partner == nullptr) {
        out = styled(text, line_style);
    } else {
        const auto [begin, end] = changed_part(line.body, partner->body);
        out = styled(text.substr(0, begin + 1), line_style);
        if (end > begin) {
            out += styled(text.substr(begin + 1, end - begin), change_style);
        }
        if (end + 1 < text.size()) {
            out += styled(text.substr(end + 1), line_style);
        }
    }
    out += '\n';
    if (!line.has_feed) {
        out += "\\ no line feed at the end\n";
    }
    return out;
}

// GNU's convention for a range: an empty one starts at the line before it.
std::string range(long long start, long long count) {
    return fmt::format("{},{}", count == 0 ? start - 1 : start, count);
}

}  // namespace

namespace {

// The one escaping of texts in reports: a line of a diff and a text value alike.
void append_visible(std::string& out, std::string_view bytes, bool quoted) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == '\\') {
            out += "\\\\";
            ++at;
        } else if (quoted && byte == '"') {
            out += "\\\"";
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            append_escaped_byte(out, byte);
            ++at;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
        } else {
            const Utf8Char c = decode_utf8(bytes, at);
            if (c.valid && !(c.code_point >= 0x80 && c.code_point < 0xA0)) {
                out.append(bytes.substr(at, c.length));
                at += c.length;
            } else if (c.valid) {
                // C1 control characters, shown by their bytes.
                for (std::size_t i = 0; i < c.length; ++i) {
                    append_escaped_byte(out, static_cast<unsigned char>(bytes[at + i]));
                }
                at += c.length;
            } else {
                append_escaped_byte(out, byte);
                ++at;
            }
        }
    }
}

}  // namespace

std::string visible_line(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_visible(out, bytes, false);
    return out;
}

std::string quoted_visible(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    append_visible(out, bytes, true);
    out += '"';
    return out;
}

std::string visible_text(std::string_view bytes, std::string_view indent, std::size_t limit) {
    if (bytes.empty()) {
        return fmt::format("{}(nothing)\n", indent);
    }
    std::string_view shown = bytes.substr(0, std::min(limit, bytes.size()));
    // A cut inside a UTF-8 sequence would show its first bytes as invalid: cut before it.
    for (int back = 0; back < 3 && shown.size() < bytes.size() && !shown.empty() &&
                       (static_cast<unsigned char>(bytes[shown.size()]) & 0xC0) == 0x80;
         ++back) {
        shown.remove_suffix(1);
    }
    std::string out;
    std::size_t at = 0;
    while (at < shown.size()) {
        const std::size_t end = shown.find('\n', at);
        const std::size_t stop = end == std::string_view::npos ? shown.size() : end;
        out += indent;
        out += visible_line(shown.substr(at, stop - at));
        out += '\n';
        at = end == std::string_view::npos ? shown.size() : end + 1;
    }
    if (shown.size() < bytes.size()) {
        out += fmt::format("{}[... {} more bytes not shown, {} in all]\n", indent,
                           bytes.size() - shown.size(), bytes.size());
    } else if (bytes.back() != '\n') {
        out += fmt::format("{}\\ no line feed at the end\n", indent);
    }
    return out;
}

std::string unified_diff(std::string_view before, std::string_view after, const DiffLabels& labels,
                         std::size_t context, bool with_styles) {
    if (before == after) {
        return {};
    }
    const Lines a = split_lines(before);
    const Lines b = split_lines(after);
    // Lines are compared as views of the inputs: a flood is not copied.
    using Diff = dtl::Diff<std::string_view, std::vector<std::string_view>>;
    Diff diff(a.lines, b.lines, true);  // deletions before additions, as diff(1) shows them
    diff.compose();
    const auto ses = diff.getSes().getSequence();

    std::string out = fmt::format("--- {}\n+++ {}\n", labels.before, labels.after);
    if (a.cut || b.cut) {
        out += fmt::format("(only the first {} lines of each side are compared)\n", kMaxDiffLines);
    }
    // Hunks: runs of changes with up to `context` common lines around them; two changes closer
    // than twice that share a hunk.
    const std::size_t n = ses.size();
    std::vector<std::size_t> changes;
    for (std::size_t i = 0; i < n; ++i) {
        if (ses[i].second.type != dtl::SES_COMMON) {
            changes.push_back(i);
        }
    }
    // The line numbers on each side where each element of the script stands.
    std::vector<long long> a_at(n + 1, 1);
    std::vector<long long> b_at(n + 1, 1);
    for (std::size_t i = 0; i < n; ++i) {
        a_at[i + 1] = a_at[i] + (ses[i].second.type != dtl::SES_ADD ? 1 : 0);
        b_at[i + 1] = b_at[i] + (ses[i].second.type != dtl::SES_DELETE ? 1 : 0);
    }
    std::size_t shown_lines = 0;
    std::size_t next_change = 0;
    while (next_change < changes.size()) {
        const std::size_t first = changes[next_change];
        std::size_t last = first;
        while (next_change + 1 < changes.size() &&
               changes[next_change + 1] - last <= 2 * context + 1) {
            last = changes[++next_change];
        }
        ++next_change;
        const std::size_t from = first > context ? first - context : 0;
        const std::size_t to = std::min(n, last + context + 1);
        if (shown_lines < kMaxDiffOutputLines) {
            out += fmt::format("@@ -{} +{} @@\n", range(a_at[from], a_at[to] - a_at[from]),
                               range(b_at[from], b_at[to] - b_at[from]));
        }
        for (std::size_t i = from; i < to;) {
            // A run of removed lines and the run of added lines after it; lines of two runs of
            // one length are taken as changed into each other, pair by pair.
            std::size_t removed_end = i;
            while (removed_end < to && ses[removed_end].second.type == dtl::SES_DELETE) {
                ++removed_end;
            }
            std::size_t added_end = removed_end;
            while (added_end < to && ses[added_end].second.type == dtl::SES_ADD) {
                ++added_end;
            }
            if (added_end == i) {
                if (shown_lines < kMaxDiffOutputLines) {
                    out += diff_line(' ', shown_line(ses[i].first), false, TextStyle::removed,
                                     TextStyle::removed, nullptr);
                }
                ++shown_lines;
                ++i;
                continue;
            }
            std::vector<ShownLine> lines;
            for (std::size_t j = i; j < added_end; ++j) {
                lines.push_back(shown_line(ses[j].first));
            }
            const std::size_t removed = removed_end - i;
            const bool paired = with_styles && removed * 2 == lines.size();
            for (std::size_t j = 0; j < lines.size(); ++j) {
                const bool is_removed = j < removed;
                const ShownLine* partner =
                    paired ? &lines[is_removed ? j + removed : j - removed] : nullptr;
                if (shown_lines < kMaxDiffOutputLines) {
                    out += diff_line(
                        is_removed ? '-' : '+', lines[j], with_styles,
                        is_removed ? TextStyle::removed : TextStyle::added,
                        is_removed ? TextStyle::removed_change : TextStyle::added_change, partner);
                }
                ++shown_lines;
            }
            i = added_end;
        }
    }
    if (shown_lines > kMaxDiffOutputLines) {
        out += fmt::format("[... {} more lines of the diff not shown]\n",
                           shown_lines - kMaxDiffOutputLines);
    }
    return out;
}

std::optional<std::size_t> closest_line(std::string_view text, std::string_view wanted) {
    if (text.empty()) {
        return std::nullopt;
    }
    const Lines lines = split_lines(text);
    const std::string target(wanted.substr(0, kMaxLineBytes));
    std::size_t best = 0;
    long long best_kept = -1;
    long long best_distance = 0;
    for (std::size_t i = 0; i < lines.lines.size(); ++i) {
        std::string_view line = lines.lines[i];
        if (!line.empty() && line.back() == '\n') {
            line.remove_suffix(1);
        }
        const std::string candidate(line.substr(0, kMaxLineBytes));
        dtl::Diff<char, std::string> diff(candidate, target);
        diff.onOnlyEditDistance();
        diff.compose();
        // Insertions and deletions only: what both keep is what the edit does not touch.
        const long long distance = diff.getEditDistance();
        const long long kept =
            (static_cast<long long>(candidate.size() + target.size()) - distance) / 2;
        if (kept > best_kept || (kept == best_kept && distance < best_distance)) {
            best = i;
            best_kept = kept;
            best_distance = distance;
        }
    }
    return best;
}

std::string text_mismatch_diff(std::string_view left, std::string_view right) {
    const auto several_lines = [](std::string_view text) {
        const std::size_t feed = text.find('\n');
        return feed != std::string_view::npos && feed + 1 < text.size();
    };
    if (!several_lines(left) && !several_lines(right)) {
        return {};
    }
    std::string diff = unified_diff(left, right, {"left", "right"});
    if (diff.empty()) {
        return {};
    }
    // A failure message ends without a line feed; the diff goes on the lines below it.
    diff.pop_back();
    return "\n" + diff;
}

}  // namespace runner
