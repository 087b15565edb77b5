// Cutting in the middle keeps what a reader needs most: how the output began and how it ended
// (the failure report comes last).
#include "driver/output_bound.hpp"

#include <fmt/format.h>

namespace runner {
namespace {

bool is_continuation(char c) {
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx, so a cut just before one would split
    // a character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

void bound_output(std::string& captured, std::vector<StyleSpan>& styles, std::size_t limit,
                  std::string_view variable) {
    if (limit == 0 || captured.size() <= limit) {
        return;
    }
    std::size_t head = limit / 2;
    // `captured[head]` is the first byte to go; stepping back drops a split character whole, as
    // stepping forward does at the tail.
    while (head > 0 && is_continuation(captured[head])) {
        --head;
    }
    std::size_t tail_start = captured.size() - limit / 2;
    while (tail_start < captured.size() && is_continuation(captured[tail_start])) {
        ++tail_start;
    }
    const std::size_t left_out = tail_start - head;
    const std::string note =
        fmt::format("\n[... {} bytes of this test's output not shown; {} sets the bound ...]\n",
                    left_out, variable);
    std::vector<StyleSpan> kept;
    for (StyleSpan span : styles) {
        // A span that reaches into the cut from either side is dropped whole, not trimmed.
        if (span.end <= head) {
            kept.push_back(span);
        } else if (span.begin >= tail_start) {
            // With 25 single-byte characters and limit 10, bytes 5 to 19 go, so begin 21 becomes 6
            // plus the note's length.
            span.begin = span.begin - left_out + note.size();
            span.end = span.end - left_out + note.size();
            kept.push_back(span);
        }
    }
    styles = std::move(kept);
    captured.replace(head, left_out, note);
}

}  // namespace runner
