// The agent host's settings file that every sandbox home holds: it names the tool location.
#pragma once

#include <string>
#include <string_view>

namespace golden {

// The host's settings for a tool location: backslashes become slashes, and the value is
// JSON-escaped so that no location can break the document.
std::string host_settings_text(std::string_view tool_location);

}  // namespace golden
