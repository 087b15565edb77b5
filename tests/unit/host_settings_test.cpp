// Unit tests of the host settings file a sandbox home holds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_settings.hpp"

namespace golden {
namespace {

using nlohmann::ordered_json;

// Compares the settings text made for a tool location with the exact JSON expected, then parses it
// to show that the escapes decode properly. The cases cover backslashes turned into slashes, an
// empty location, quotes, control characters and text beyond ASCII.
TEST(HostSettings, WritesTheToolLocationWithSlashesAndEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/quorl/bin/quorl",
         R"({"env":{"QUORL":"/opt/quorl/bin/quorl","LIVE":"/opt/quorl/bin/quorl live"},"hooks":{}})"},
        {R"(C:\tools\quorl.exe)",
         R"({"env":{"QUORL":"C:/tools/quorl.exe","LIVE":"C:/tools/quorl.exe live"},"hooks":{}})"},
        {"", R"({"env":{"QUORL":"","LIVE":" live"},"hooks":{}})"},
        {R"(/a"b)", R"({"env":{"QUORL":"/a\"b","LIVE":"/a\"b live"},"hooks":{}})"},
        {"/a\x01\x1f\tb",
         R"({"env":{"QUORL":"/a\u0001\u001f\u0009b","LIVE":"/a\u0001\u001f\u0009b live"},"hooks":{}})"},
        {"/caf\u00e9",
         "{\"env\":{\"QUORL\":\"/caf\u00e9\",\"LIVE\":\"/caf\u00e9 live\"},\"hooks\":{}}"},
    };
    for (const auto& [tool, expected] : cases) {
        SCOPED_TRACE(tool);
        const std::string text = host_settings_text(tool);
        EXPECT_EQ(text, expected);
        // Whatever the location, the file stays one object with exactly the two keys.
        const ordered_json parsed = ordered_json::parse(text);
        EXPECT_EQ(parsed["env"].size(), 2u);
        // The two values are compared with each other and not with the tool, because a location
        // such as C:\tools\quorl.exe comes back with slashes.
        EXPECT_EQ(parsed["env"]["QUORL"].get<std::string>() + " live",
                  parsed["env"]["LIVE"].get<std::string>());
    }
    // The text around an empty location is 46 bytes long, and the location goes in twice, so the
    // two bytes of /q make 50.
    EXPECT_EQ(host_settings_text("/q").size(), 46u + 2 * 2);
}

}  // namespace
}  // namespace golden
