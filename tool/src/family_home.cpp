// Family home lookup and the layout of the state under it.
#include "family_home.hpp"

#include <fmt/format.h>

#include "identifier.hpp"
#include "tool_error.hpp"

namespace quorl {
namespace {

std::filesystem::path checked_id_path(const std::filesystem::path& base, const std::string& id) {
    if (!is_safe_identifier(id)) {
        throw ToolError(fmt::format("invalid agent id '{}'", id));
    }
    return base / id;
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

std::filesystem::path tracked_agents_dir(const std::filesystem::path& home) {
    return home / "psyches" / "tracked" / "agents";
}

std::filesystem::path stored_context_file(const std::filesystem::path& home,
                                          const std::string& id) {
    return checked_id_path(tracked_agents_dir(home), id) / "live_context.md";
}

std::filesystem::path sessions_dir(const std::filesystem::path& home) {
    return home / "quorlery";
}

std::filesystem::path session_dir(const std::filesystem::path& home, const std::string& id) {
    return checked_id_path(sessions_dir(home), id);
}

}  // namespace quorl
