// Family home lookup and the layout of the state under it.
#include "family_home.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <vector>

#include "dir_handle_shared.hpp"

#include "identifier.hpp"
#include "tool_error.hpp"

namespace quorl {
namespace {

const std::vector<std::string> tracked_agents_names = {"psyches", "tracked", "agents"};
const std::vector<std::string> sessions_names = {"quorlery"};

// A user who runs the tool by hand on Windows has a profile directory but usually no HOME.
#ifdef _WIN32
constexpr std::array<std::string_view, 2> home_variables = {"HOME", "USERPROFILE"};
constexpr std::string_view no_home_variable = "neither KESH_HOME, HOME nor USERPROFILE is set";
#else
constexpr std::array<std::string_view, 1> home_variables = {"HOME"};
constexpr std::string_view no_home_variable = "neither KESH_HOME nor HOME is set";
#endif

std::optional<DirHandle> open_below(const std::filesystem::path& home,
                                    const std::vector<std::string>& names) {
    auto dir = DirHandle::open_root(home);
    for (const auto& name : names) {
        if (!dir) {
            break;
        }
        dir = dir->open_dir(name);
    }
    return dir;
}

// The library does not count an extended-length Windows path (`\\?\C:\...`, as golden_live gives
// a home in a long temporary directory) as absolute; it is, always.
bool is_absolute(const std::filesystem::path& path) {
#ifdef _WIN32
    if (path.native().starts_with(L"\\\\?\\")) {
        return true;
    }
#endif
    return path.is_absolute();
}

}  // namespace

std::filesystem::path family_home(const Context& context) {
    // An empty variable counts as unset: "KESH_HOME=" in a shell usually means "no override".
    if (auto kesh = context.getenv("KESH_HOME"); kesh && !kesh->empty()) {
        std::filesystem::path path = path_of_text(*kesh);
        if (!is_absolute(path)) {
            throw ToolError(fmt::format("KESH_HOME must be an absolute path, got '{}'", *kesh));
        }
        return path;
    }
    for (const std::string_view variable : home_variables) {
        if (auto home = context.getenv(std::string(variable)); home && !home->empty()) {
            std::filesystem::path path = path_of_text(*home);
            if (!is_absolute(path)) {
                throw ToolError(
                    fmt::format("{} must be an absolute path, got '{}'", variable, *home));
            }
            return path / ".kesh";
        }
    }
    throw ToolError(fmt::format("cannot find the family home: {}", no_home_variable));
}

std::optional<DirHandle> open_tracked_agents(const std::filesystem::path& home) {
    return open_below(home, tracked_agents_names);
}

DirHandle make_tracked_agents(const std::filesystem::path& home) {
    auto dir = DirHandle::create_root(home);
    for (const auto& name : tracked_agents_names) {
        dir = dir.make_dir(name).first;
    }
    return dir;
}

std::optional<DirHandle> open_sessions(const std::filesystem::path& home) {
    return open_below(home, sessions_names);
}

std::optional<DirHandle> open_agent_dir(const std::optional<DirHandle>& parent,
                                        const std::string& id) {
    if (!is_safe_identifier(id)) {
        throw ToolError(fmt::format("invalid agent id '{}'", id));
    }
    return parent ? parent->open_dir(id) : std::nullopt;
}

}  // namespace quorl
