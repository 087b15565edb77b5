// The build directory is compared with the executable's own directory as files on disk, so that
// any spelling of the build (a link, another drive letter of the same volume, another case, an
// extended-length form) still counts as the build and no current drive decides it.
#include "install_layout.hpp"

#include <fmt/format.h>

#include <mutex>
#include <set>
#include <string>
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

// Said once per run, on standard error: the failures that follow name no path of their own.
void warn_once_if_missing(const fs::path& path, std::string_view what, std::string_view hint,
                          const fs::path& bin_dir) {
    static std::mutex mutex;
    static std::set<std::string> warned;
    std::error_code error;
    if (fs::exists(path, error)) {
        return;
    }
    const std::lock_guard lock(mutex);
    if (warned.insert(std::string(what)).second) {
        platform::write_to_standard_error(
            fmt::format("warning: golden_live is installed in {} but finds no {} at {}{}\n",
                        platform::path_to_utf8(bin_dir), what, platform::path_to_utf8(path), hint));
    }
}

fs::path installed_golden_dir(const fs::path& bin_dir) {
    fs::path dir = (bin_dir / platform::path_from_utf8(installed_golden_path)).lexically_normal();
    warn_once_if_missing(dir, "golden files", "", bin_dir);
    return dir;
}

fs::path installed_tool(const fs::path& bin_dir) {
    fs::path tool = bin_dir / platform::path_from_utf8(installed_tool_path);
    warn_once_if_missing(tool, "tool", "; set QUORL_BINARY to the tool to check", bin_dir);
    return tool;
}

}  // namespace golden
