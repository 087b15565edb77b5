// The agent host's settings file that every sandbox home holds: it names the tool location.
#include "host_settings.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace golden {
namespace {

// Appends the JSON string escaping of `text`: quotes and control characters only, since the
// caller has no backslashes left and every other byte may stand as it is.
void append_json_escaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "\\\"";
        } else if (byte < 0x20) {
            out += fmt::format("\\u{:04x}", byte);
        } else {
            out += c;
        }
    }
}

}  // namespace

std::string host_settings_text(std::string_view tool_location) {
    std::string tool(tool_location);
    std::replace(tool.begin(), tool.end(), '\\', '/');
    std::string out = R"({"env":{"QUORL":")";
    append_json_escaped(out, tool);
    out += R"(","LIVE":")";
    append_json_escaped(out, tool);
    out += R"( live"},"hooks":{}})";
    return out;
}

}  // namespace golden
