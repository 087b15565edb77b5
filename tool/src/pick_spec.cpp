// Building the picker document from the registry and the session records.
#include "pick_spec.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "family_home.hpp"
#include "identifier.hpp"
#include "registry.hpp"

namespace quorl {
namespace {

using Json = nlohmann::ordered_json;

Json option(std::string label, std::string description) {
    // Each inner pair is a string followed by a value, so the JSON library builds an object from
    // the braces, not an array of arrays.
    return Json{{"label", std::move(label)}, {"description", std::move(description)}};
}

Json starters() {
    return Json::array({
        option("repo-bug-handler", "Track down and fix bugs reported against this repository"),
        option("feature-builder", "Build a new feature from a written description"),
        option("change-reviewer", "Review pending changes before they land"),
    });
}

std::string live_description(const LiveSession& session) {
    if (session.started.empty()) {
        return fmt::format("live (pid {})", session.pid);
    }
    return fmt::format("live (pid {}, started {})", session.pid, session.started);
}

std::string offline_description(Seconds last_active, std::chrono::system_clock::time_point now) {
    return "last active " + describe_age(last_active, now);
}

void print_document(const Context& context, const Json& document) {
    // Identifiers come from the command line and may hold invalid UTF-8; replace, never throw.
    *context.out << document.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

std::vector<AgentStatus> load_agents(const Context& context, const std::filesystem::path& home) {
    const auto registry = load_registry(context.cwd);
    std::vector<AgentStatus> agents;
    // The registry alone decides who is listed: a session whose id has no entry here is left out,
    // though resolve still finds it by name. A repeated id keeps its first entry, so ids a, b, a
    // give a and b, with the time of the first a.
    for (const auto& entry : registry.entries) {
        const bool seen = std::any_of(agents.begin(), agents.end(),
                                      [&](const AgentStatus& a) { return a.id == entry.id; });
        if (!seen) {
            agents.push_back(
                {entry.id, entry.last_active, read_live_session(home, entry.id, context)});
        }
    }
    return agents;
}

Json resolve(const Context& context, const std::string& id) {
    Json document{{"kind", "resolve"}, {"id", id}};
    // This comes before any lookup, because the id goes on to name session records and an agent
    // directory. The refusal is reported inside the document, and run_pick_spec still returns 0.
    if (!is_safe_identifier(id)) {
        document["error"] = fmt::format("invalid agent id '{}'", id);
        return document;
    }
    const auto home = family_home(context);
    const auto registry = load_registry(context.cwd);
    const auto entry = std::find_if(registry.entries.begin(), registry.entries.end(),
                                    [&](const RegistryEntry& e) { return e.id == id; });
    const auto live = read_live_session(home, id, context);
    const auto agent = open_agent_dir(open_tracked_agents(home), id);
    const bool has_context = agent && agent->has_file(stored_context_name);
    // Any one of the three sources is enough. An agent with a live session but no registry entry
    // resolves as online, without "last_active".
    const bool known = entry != registry.entries.end() || live || has_context;
    if (!known) {
        document["error"] = fmt::format("unknown agent '{}'", id);
        return document;
    }
    document["online"] = live.has_value();
    document["has_context"] = has_context;
    if (entry != registry.entries.end()) {
        document["last_active"] = format_timestamp(entry->last_active);
    }
    if (live) {
        document["label"] = "Fork " + id;
        document["description"] = live_description(*live);
    } else {
        document["label"] = id;
        // An offline agent known only by its stored context has no recorded time, so its document
        // carries a label but no description.
        if (entry != registry.entries.end()) {
            document["description"] = offline_description(entry->last_active, context.now());
        }
    }
    return document;
}

}  // namespace

Json build_pick_spec(std::vector<AgentStatus> agents, std::chrono::system_clock::time_point now) {
    if (agents.empty()) {
        return Json{{"kind", "prompt-new"}, {"options", starters()}};
    }
    // A single live agent does not qualify: it falls through and becomes an "all-live" document
    // with one "Fork" option.
    if (agents.size() == 1 && !agents.front().live) {
        const auto& agent = agents.front();
        return Json{{"kind", "auto"},
                    {"id", agent.id},
                    {"description", offline_description(agent.last_active, now)}};
    }
    // Being live outranks recency, and the id settles equal times so the order does not depend on
    // the registry's. An offline agent active at 10:00 and live ones at 08:00 and 09:00 come out
    // as 09:00, 08:00, 10:00.
    std::stable_sort(agents.begin(), agents.end(), [](const AgentStatus& a, const AgentStatus& b) {
        if (a.live.has_value() != b.live.has_value()) {
            return a.live.has_value();
        }
        if (a.last_active != b.last_active) {
            return a.last_active > b.last_active;
        }
        return a.id < b.id;
    });
    // The list is not empty here, since that case returned above; all_of would be true for an
    // empty one.
    const bool all_live =
        std::all_of(agents.begin(), agents.end(), [](const AgentStatus& a) { return a.live; });
    Json options = Json::array();
    for (const auto& agent : agents) {
        if (agent.live) {
            options.push_back(option("Fork " + agent.id, live_description(*agent.live)));
        } else {
            options.push_back(option(agent.id, offline_description(agent.last_active, now)));
        }
    }
    return Json{{"kind", all_live ? "all-live" : "pick"}, {"options", std::move(options)}};
}

int run_pick_spec(const Context& context, const std::optional<std::string>& resolve_id) {
    if (resolve_id) {
        print_document(context, resolve(context, *resolve_id));
        return 0;
    }
    const auto home = family_home(context);
    // The whole document is built before printing starts, so a malformed registry throws while
    // stdout is still empty.
    print_document(context, build_pick_spec(load_agents(context, home), context.now()));
    return 0;
}

}  // namespace quorl
