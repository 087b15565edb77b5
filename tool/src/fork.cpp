// Forking an agent's stored context into a new agent.
#include "fork.hpp"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "family_home.hpp"
#include "identifier.hpp"
#include "registry.hpp"

namespace quorl {
namespace {

// Takes back what a fork created if it stops before the end, so that a retry finds things as they
// were: the new context (only while it is still the file this fork made) and the new agent's
// directory (only if this fork made it and it is empty again).
class CreationUndo {
  public:
    CreationUndo(const DirHandle& agents, const DirHandle& agent, std::string id, bool dir_created)
        : agents_(agents), agent_(agent), id_(std::move(id)), dir_created_(dir_created) {}
    CreationUndo(const CreationUndo&) = delete;
    CreationUndo& operator=(const CreationUndo&) = delete;
    ~CreationUndo() {
        if (committed_) {
            return;
        }
        if (file_) {
            agent_.remove_created_file(stored_context_name, *file_);
        }
        if (dir_created_) {
            agents_.remove_empty_dir(id_);
        }
    }
    void created_file(const FileIdentity& identity) { file_ = identity; }
    void commit() { committed_ = true; }

  private:
    const DirHandle& agents_;
    const DirHandle& agent_;
    std::string id_;
    bool dir_created_;
    std::optional<FileIdentity> file_;
    bool committed_ = false;
};

int refuse_existing(const Context& context, const std::string& new_id) {
    fmt::print(*context.err, "NEW_EXISTS:{}\n", new_id);
    return 1;
}

// Identifiers that differ only in case would be one agent where names are compared without case
// (Windows) and two elsewhere; refused on every system, so that a fork means the same everywhere.
int refuse_same_agent(const Context& context, const std::string& new_id) {
    fmt::print(*context.err, "NEW_SAME_AGENT:{}\n", new_id);
    return 1;
}

bool names_same_agent(const std::vector<std::string>& names, const std::string& new_id) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return differ_only_in_case(name, new_id); });
}

}  // namespace

int run_fork(const Context& context, const std::string& src, const std::string& new_id) {
    if (!is_safe_identifier(src)) {
        fmt::print(*context.err, "INVALID_SRC:{}\n", src);
        return 1;
    }
    if (!is_safe_identifier(new_id)) {
        fmt::print(*context.err, "INVALID_NEW:{}\n", new_id);
        return 1;
    }
    if (differ_only_in_case(src, new_id)) {
        return refuse_same_agent(context, new_id);
    }
    const auto home = family_home(context);
    const auto src_dir = open_agent_dir(open_tracked_agents(home), src);
    const auto content = src_dir ? src_dir->read_file(stored_context_name) : std::nullopt;
    if (!content) {
        fmt::print(*context.err, "NO_CONTEXT:{}\n", src);
        return 1;
    }
    if (const auto agents = open_tracked_agents(home);
        agents && names_same_agent(agents->entries(), new_id)) {
        return refuse_same_agent(context, new_id);
    }
    // An early answer that leaves everything untouched; the creation below is what decides when
    // forks race.
    if (const auto existing = open_agent_dir(open_tracked_agents(home), new_id);
        existing && existing->kind(stored_context_name) != EntryKind::missing) {
        return refuse_existing(context, new_id);
    }
    // Held until the new registry is in place. The registry is read and validated before anything
    // is created, so a malformed one stops the fork with nothing changed.
    const auto lock = lock_registry(context);
    auto registry = load_registry(context.cwd);
    std::vector<std::string> known;
    for (const auto& entry : registry.entries) {
        known.push_back(entry.id);
    }
    if (names_same_agent(known, new_id)) {
        return refuse_same_agent(context, new_id);
    }
    const auto agents = make_tracked_agents(home);
    auto [agent, dir_created] = agents.make_dir(new_id);
    CreationUndo undo(agents, agent, new_id, dir_created);
    // Overwriting would silently lose the other agent's context.
    const auto created = agent.create_file(stored_context_name, *content);
    if (!created) {
        return refuse_existing(context, new_id);
    }
    undo.created_file(*created);
    record_agent(registry, new_id, context.now());
    save_registry(registry);
    undo.commit();
    fmt::print(*context.out, "{}\n", new_id);
    fmt::print(*context.err, "Forked {} into {}.\n", src, new_id);
    return 0;
}

}  // namespace quorl
