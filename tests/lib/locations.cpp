// Where golden_live finds its inputs. Run from its build directory it uses the project's own
// golden files and the tool of the same build; installed, those beside its executable.
#include "locations.hpp"

#include <fmt/format.h>

#include <optional>
#include <system_error>
#include <utility>

#include "golden_settings.hpp"
#include "install_layout.hpp"
#include "platform/environment.hpp"
#include "platform/executable.hpp"
#include "platform/path_text.hpp"
#include "runner/text.hpp"

namespace golden {

namespace fs = std::filesystem;

fs::path project_root() {
    return platform::path_from_utf8(GOLDEN_PROJECT_ROOT);
}

fs::path golden_dir() {
    // A directory chosen in the settings wins over both defaults and is returned without a check
    // that it exists.
    if (const std::optional<fs::path>& chosen = golden_settings().golden_dir) {
        return *chosen;
    }
    if (const std::optional<fs::path> bin_dir = installed_bin_dir()) {
        return installed_golden_dir(*bin_dir);
    }
    return project_root() / "tests/golden/live";
}

std::string tool_path() {
    std::optional<std::string> value = platform::get_env("QUORL_BINARY");
    if (value && runner::is_valid_utf8(*value)) {
        // Moved explicitly: `*value` is not a plain local variable, so returning it would
        // otherwise copy the string.
        return std::move(*value);
    }
    if (const std::optional<fs::path> bin_dir = installed_bin_dir()) {
        return platform::path_to_utf8(installed_tool(*bin_dir));
    }
    return GOLDEN_DEFAULT_TOOL;
}

}  // namespace golden

namespace golden {

std::vector<std::pair<fs::path, std::string>> default_tool_places() {
    std::vector<std::pair<fs::path, std::string>> places = {
        {platform::path_from_utf8(GOLDEN_DEFAULT_TOOL), "the tool of golden_live's build"}};
    // Worked out from the executable's own directory, not installed_bin_dir, so this place is
    // listed even when running from the build. If the executable cannot be located, only the first
    // place is listed.
    if (const std::optional<fs::path> self = platform::current_executable()) {
        places.emplace_back(installed_tool(self->parent_path()),
                            "installed beside golden_live, used when it runs outside its build");
    }
    return places;
}

std::optional<std::string> missing_default_tool_warning() {
    if (platform::get_env("QUORL_BINARY")) {
        return std::nullopt;
    }
    std::error_code error;
    const std::string tool = tool_path();
    // With an error code exists does not throw; a place that cannot be looked at counts as
    // missing.
    if (fs::exists(platform::path_from_utf8(tool), error)) {
        return std::nullopt;
    }
    std::string line = fmt::format(
        "warning: QUORL_BINARY is not set and there is no quorl at {}; looked in:", tool);
    for (const auto& [place, why] : default_tool_places()) {
        line += fmt::format(" {} ({}{}),", platform::path_to_utf8(place), why,
                            fs::exists(place, error) ? "" : ", missing");
    }
    // Each place ends in a comma, and the last one becomes the line's end. This relies on
    // default_tool_places giving at least one place.
    line.back() = '\n';
    return line;
}

}  // namespace golden
