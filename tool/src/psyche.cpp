// Listing, printing and removing stored context.
#include "psyche.hpp"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>

#include "family_home.hpp"
#include "identifier.hpp"

namespace quorl {

std::vector<std::string> psyche_ids(const std::filesystem::path& home) {
    std::vector<std::string> ids;
    const auto agents = open_tracked_agents(home);
    if (!agents) {
        return ids;
    }
    // Links are not agents: they are skipped here and refused when named.
    for (auto& name : agents->entries()) {
        if (!is_safe_identifier(name) || agents->kind(name) != EntryKind::directory) {
            continue;
        }
        const auto agent = agents->open_dir(name);
        if (agent && agent->kind(stored_context_name) == EntryKind::regular) {
            ids.push_back(std::move(name));
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

int run_list_psyches(const Context& context) {
    const auto ids = psyche_ids(family_home(context));
    if (ids.empty()) {
        *context.err << "No psyche agents.\n";
        return 0;
    }
    for (const auto& id : ids) {
        *context.out << id << '\n';
    }
    return 0;
}

int run_psyche_download(const Context& context, const std::string& id) {
    if (!is_safe_identifier(id)) {
        fmt::print(*context.err, "INVALID_ID:{}\n", id);
        return 1;
    }
    const auto agent = open_agent_dir(open_tracked_agents(family_home(context)), id);
    const auto content = agent ? agent->read_file(stored_context_name) : std::nullopt;
    if (!content) {
        fmt::print(*context.err, "NO-CONTEXT:{}\n", id);
        return 1;
    }
    context.out->write(content->data(), static_cast<std::streamsize>(content->size()));
    return 0;
}

int run_clear_psyche(const Context& context, const std::string& id) {
    if (!is_safe_identifier(id)) {
        fmt::print(*context.err, "INVALID_ID:{}\n", id);
        return 1;
    }
    const auto agents = open_tracked_agents(family_home(context));
    const auto agent = open_agent_dir(agents, id);
    // Only a regular file is removed: a link or a directory under the name is refused.
    if (!agent || !agent->remove_file(stored_context_name)) {
        fmt::print(*context.err, "No stored context for {}; nothing to clear.\n", id);
        return 0;
    }
    // The agent directory goes too once it is empty; other files in it are not ours to remove.
    agents->remove_empty_dir(id);
    fmt::print(*context.err, "Cleared stored context for {}.\n", id);
    return 0;
}

}  // namespace quorl
