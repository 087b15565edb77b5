// Family home lookup and the layout of the state under it.
#include "family_home.hpp"

#include <fmt/format.h>

#include <vector>

#include "identifier.hpp"
#include "tool_error.hpp"

namespace quorl {
namespace {

const std::vector<std::string> tracked_agents_names = {"psyches", "tracked", "agents"};
const std::vector<std::string> sessions_names = {"quorlery"};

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

}  // namespace

std::filesystem::path family_home(const Context& context) {
    // An empty variable counts as unset: "KESH_HOME=" in a shell usually means "no override".
    if (auto kesh = context.getenv("KESH_HOME"); kesh && !kesh->empty()) {
        std::filesystem::path path(*kesh);
        if (!path.is_absolute()) {
            throw ToolError(fmt::format("KESH_HOME must be an absolute path, got '{}'", *kesh));
        }
        return path;
    }
    if (auto home = context.getenv("HOME"); home && !home->empty()) {
        std::filesystem::path path(*home);
        if (!path.is_absolute()) {
            throw ToolError(fmt::format("HOME must be an absolute path, got '{}'", *home));
        }
        return path / ".kesh";
    }
    throw ToolError("cannot find the family home: neither KESH_HOME nor HOME is set");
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
