// Colour changes on a terminfo terminal.
#include "term/terminal_sink.hpp"

#include <array>

#include "term/plain_sink.hpp"

namespace runner {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string strip_padding(std::string_view sequence) {
    // Follows the reading of the system's output routine, so that what is dropped here is
    // exactly what it would have turned into a delay: "$<", digits, an optional "." with
    // digits, any "*" and "/", and then one more character, normally the ">".
    std::string out;
    std::size_t pos = 0;
    while (pos < sequence.size()) {
        bool delay = sequence.substr(pos, 2) == "$<" && pos + 2 < sequence.size() &&
                     (is_digit(sequence[pos + 2]) || sequence[pos + 2] == '.') &&
                     sequence.find('>', pos + 2) != std::string_view::npos;
        if (!delay) {
            out += sequence[pos++];
            continue;
        }
        pos += 2;
        while (is_digit(sequence[pos])) {
            ++pos;
        }
        if (sequence[pos] == '.') {
            ++pos;
            while (is_digit(sequence[pos])) {
                ++pos;
            }
        }
        while (sequence[pos] == '*' || sequence[pos] == '/') {
            ++pos;
        }
        ++pos;  // the ">" or whatever stands in its place; a ">" is known to follow
    }
    return out;
}

TerminalSink::TerminalSink(TerminfoDescription description, std::FILE* out)
    : description_(std::move(description)), out_(out) {
    if (description_.string("setaf") != nullptr && description_.string("setab") != nullptr) {
        num_colors_ = static_cast<std::uint32_t>(description_.number("colors").value_or(0));
    }
}

void TerminalSink::write(std::string_view bytes) {
    write_stream(out_, bytes);
}

void TerminalSink::flush() {
    flush_stream(out_);
}

void TerminalSink::set_color(Color color) {
    if (color >= 8 && color < 16 && color >= num_colors_) {
        color -= 8;
    }
    if (color >= num_colors_) {
        return;
    }
    const std::array<TermValue, 1> params{static_cast<std::int32_t>(color)};
    write_capability(*description_.string("setaf"), params);
}

void TerminalSink::reset() {
    for (const char* name : {"sgr0", "sgr", "op"}) {
        if (const auto* cap = description_.string(name)) {
            write_capability(*cap, {});
            return;
        }
    }
}

void TerminalSink::write_capability(const std::string& cap, std::span<const TermValue> params) {
    write(strip_padding(expand_term_params(cap, params, statics_)));
}

}  // namespace runner
