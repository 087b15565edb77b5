// Where golden_live finds its inputs. Run from its build directory it uses the project's own
// golden files and the tool of the same build; installed, those beside its executable.
#include "locations.hpp"

#include <optional>
#include <utility>

#include "install_layout.hpp"
#include "platform/environment.hpp"
#include "platform/path_text.hpp"
#include "runner/text.hpp"

namespace golden {

namespace fs = std::filesystem;

fs::path project_root() {
    return platform::path_from_utf8(GOLDEN_PROJECT_ROOT);
}

fs::path golden_dir() {
    if (const std::optional<fs::path> bin_dir = installed_bin_dir()) {
        return installed_golden_dir(*bin_dir);
    }
    return project_root() / "tests/golden/live";
}

std::string tool_path() {
    std::optional<std::string> value = platform::get_env("QUORL_BINARY");
    if (value && runner::is_valid_utf8(*value)) {
        return std::move(*value);
    }
    if (const std::optional<fs::path> bin_dir = installed_bin_dir()) {
        return platform::path_to_utf8(installed_tool(*bin_dir));
    }
    return GOLDEN_DEFAULT_TOOL;
}

}  // namespace golden
