// JSON string escaping over bytes and the fixed-notation float form.
#include "report/json_text.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <system_error>

namespace runner {
namespace {

// The escape of one byte, or an empty view when it is copied as is.
std::string_view short_escape(unsigned char byte) {
    switch (byte) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        default:
            return {};
    }
}

bool needs_escape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f || byte == '"' || byte == '\\';
}

}  // namespace

void append_json_escaped(std::string& out, std::string_view text) {
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!needs_escape(byte)) {
            continue;
        }
        out.append(text.substr(run_start, i - run_start));
        const std::string_view escape = short_escape(byte);
        if (!escape.empty()) {
            out.append(escape);
        } else {
            out.append("\\u00");
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
        }
        run_start = i + 1;
    }
    out.append(text.substr(run_start));
}

std::string json_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_json_escaped(out, text);
    return out;
}

std::string json_float(double value) {
    // Fixed notation of the largest double needs 309 integer digits; the smallest subnormal
    // about 1075 fraction digits in its shortest round-trip form.
    std::array<char, 1200> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed);
    if (error != std::errc{}) {
        return "0";
    }
    return std::string(buffer.data(), end);
}

double duration_seconds(std::chrono::nanoseconds d) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto rest = d - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(rest.count()) / 1e9;
}

}  // namespace runner
