// The marks are in-band so that every producer of details can keep returning plain strings and
// concatenating them; they never leave the runner.
#include "runner/text_style.hpp"

namespace runner {
namespace {

// A styled part is kOpen, a style letter, the text, then kClose; style value 2 gets the letter
// 'c'.
constexpr char kOpen = '\x1e';
constexpr char kClose = '\x1f';
constexpr unsigned char kStyleBase = 'a';
constexpr unsigned char kStyleCount = 5;

}  // namespace

std::string styled(std::string_view text, TextStyle style) {
    std::string out;
    out.reserve(text.size() + 3);
    out += kOpen;
    out += static_cast<char>(kStyleBase + static_cast<unsigned char>(style));
    out += text;
    out += kClose;
    return out;
}

StyledText take_styles(std::string_view marked) {
    StyledText result;
    // With no opening mark the input is copied whole, so a stray kClose stays in the text.
    if (marked.find(kOpen) == std::string_view::npos) {
        result.text = marked;
        return result;
    }
    result.text.reserve(marked.size());
    bool open = false;
    StyleSpan span;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const char c = marked[i];
        if (c == kOpen && i + 1 < marked.size()) {
            // A byte below 'a' wraps round, '`' giving 255, so the one comparison below rejects
            // both sides of the range.
            const auto code = static_cast<unsigned char>(marked[i + 1] - kStyleBase);
            if (code < kStyleCount) {
                // Spans never nest: a new opening mark ends the span before it, and the outer
                // style does not resume after kClose.
                if (open && span.begin < result.text.size()) {
                    span.end = result.text.size();
                    result.spans.push_back(span);
                }
                open = true;
                // Offsets count bytes of the stripped text, not of `marked`.
                span = {result.text.size(), 0, static_cast<TextStyle>(code)};
                ++i;
                continue;
            }
        } else if (c == kClose && open) {
            open = false;
            span.end = result.text.size();
            if (span.end > span.begin) {
                result.spans.push_back(span);
            }
            continue;
        }
        // Marks that form no valid pair land here and stay as text.
        result.text += c;
    }
    // A span left unclosed runs to the end of the text.
    if (open && span.begin < result.text.size()) {
        span.end = result.text.size();
        result.spans.push_back(span);
    }
    return result;
}

}  // namespace runner
