// The build directory is compared with the executable's own directory as files on disk, so that
// any spelling of the build (a link, another drive letter of the same volume, another case, an
// extended-length form) still counts as the build and no current drive decides it.
#include "install_layout.hpp"

#include <fmt/format.h>

#include <mutex>
#include <string_view>
#include <system_error>

#include "platform/environment.hpp"
#include "platform/executable.hpp"
#include "platform/file_identity.hpp"
#include "platform/path_text.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// Relative to the installed executable's directory.
constexpr std::string_view installed_tool_path = GOLDEN_INSTALLED_TOOL;
constexpr std::string_view installed_golden_path = GOLDEN_INSTALLED_GOLDEN_DIR;

std::optional<fs::path> find_installed_bin_dir() {
    const std::optional<fs::path> executable = platform::current_executable();
    if (!executable) {
        return std::nullopt;  // the behaviour of a build: what a developer runs
    }
    const fs::path dir = executable->parent_path();
    // A build directory that is gone or elsewhere makes this a copy, which uses what is beside it.
    if (platform::same_file(dir, platform::path_from_utf8(GOLDEN_BUILD_DIR))) {
        return std::nullopt;
    }
    return dir;
}

}  // namespace

std::optional<fs::path> installed_bin_dir() {
    static const std::optional<fs::path> dir = find_installed_bin_dir();
    return dir;
}

namespace {

// Said once per run, on standard error: the failures that follow name no path of their own. (A
// missing tool is said at the start of a run, with every place looked in.)
void warn_once_if_missing(const fs::path& path, const fs::path& bin_dir) {
    static std::once_flag checked;
    std::call_once(checked, [&] {
        std::error_code error;
        if (!fs::exists(path, error)) {
            platform::write_to_standard_error(fmt::format(
                "warning: golden_live is installed in {} but finds no golden files at {}\n",
                platform::path_to_utf8(bin_dir), platform::path_to_utf8(path)));
        }
    });
}

}  // namespace

fs::path installed_golden_dir(const fs::path& bin_dir) {
    fs::path dir = (bin_dir / platform::path_from_utf8(installed_golden_path)).lexically_normal();
    warn_once_if_missing(dir, bin_dir);
    return dir;
}

fs::path installed_scenario_dir(const fs::path& bin_dir) {
    const fs::path golden =
        (bin_dir / platform::path_from_utf8(installed_golden_path)).lexically_normal();
    return golden.parent_path().parent_path() / "scenarios" / "live";
}

fs::path installed_tool(const fs::path& bin_dir) {
    return (bin_dir / platform::path_from_utf8(installed_tool_path)).lexically_normal();
}

}  // namespace golden
