// The build directory is compared after resolving links, so a build reached through a linked
// path still counts as the build.
#include "install_layout.hpp"

#include <system_error>

#include "platform/executable.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> find_installed_bin_dir() {
    const std::optional<fs::path> executable = platform::current_executable();
    if (!executable) {
        return std::nullopt;
    }
    const fs::path dir = executable->parent_path();
    std::error_code build_error;
    std::error_code dir_error;
    const fs::path build_dir = fs::weakly_canonical(fs::path(GOLDEN_BUILD_DIR), build_error);
    const fs::path canonical_dir = fs::weakly_canonical(dir, dir_error);
    // When in doubt, the behaviour of a build wins: it is what a developer runs.
    if (build_error || dir_error || canonical_dir == build_dir) {
        return std::nullopt;
    }
    return dir;
}

}  // namespace

std::optional<fs::path> installed_bin_dir() {
    static const std::optional<fs::path> dir = find_installed_bin_dir();
    return dir;
}

fs::path installed_golden_dir(const fs::path& bin_dir) {
    return (bin_dir / GOLDEN_INSTALLED_GOLDEN_DIR).lexically_normal();
}

fs::path installed_tool(const fs::path& bin_dir) {
    return bin_dir / GOLDEN_INSTALLED_TOOL;
}

}  // namespace golden
