// Reading, validating and updating the agent registry.
#include "registry.hpp"

#include <fmt/format.h>

#include "file_io.hpp"
#include "identifier.hpp"
#include "tool_error.hpp"

namespace quorl {
namespace {

constexpr int registry_version = 2;

[[noreturn]] void malformed(const std::filesystem::path& path, std::string_view why) {
    throw ToolError(fmt::format("malformed agent registry {}: {}", path.string(), why));
}

}  // namespace

std::filesystem::path registry_path(const std::filesystem::path& repo_dir) {
    return repo_dir / ".claude" / "LIVE_AGENT_IDS.json";
}

Registry load_registry(const std::filesystem::path& repo_dir) {
    if (repo_dir.empty()) {
        throw ToolError("cannot determine the working directory");
    }
    Registry registry{registry_path(repo_dir), nlohmann::ordered_json::object(), {}};
    const auto text = read_file_if_exists(registry.path);
    if (!text) {
        registry.document = {{"version", registry_version},
                             {"ids", nlohmann::ordered_json::array()}};
        return registry;
    }
    try {
        registry.document = nlohmann::ordered_json::parse(*text);
    } catch (const nlohmann::json::parse_error& e) {
        malformed(registry.path, e.what());
    }
    const auto& doc = registry.document;
    if (!doc.is_object()) {
        malformed(registry.path, "not a JSON object");
    }
    if (!doc.contains("version") || !doc["version"].is_number_integer() ||
        doc["version"].get<std::int64_t>() != registry_version) {
        malformed(registry.path, fmt::format("\"version\" must be {}", registry_version));
    }
    if (!doc.contains("ids") || !doc["ids"].is_array()) {
        malformed(registry.path, "\"ids\" must be an array");
    }
    for (const auto& entry : doc["ids"]) {
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string() ||
            !entry.contains("last_active") || !entry["last_active"].is_string()) {
            malformed(registry.path, "each entry needs string \"id\" and \"last_active\"");
        }
        const auto id = entry["id"].get<std::string>();
        if (!is_safe_identifier(id)) {
            malformed(registry.path, fmt::format("invalid agent id '{}'", id));
        }
        const auto when = parse_timestamp(entry["last_active"].get<std::string>());
        if (!when) {
            malformed(registry.path, fmt::format("bad \"last_active\" for '{}'", id));
        }
        registry.entries.push_back({id, *when});
    }
    if (doc.contains("last_used") && !doc["last_used"].is_string()) {
        malformed(registry.path, "\"last_used\" must be a string");
    }
    return registry;
}

void record_agent(Registry& registry, const std::string& id,
                  std::chrono::system_clock::time_point now) {
    const auto stamp = format_timestamp(now);
    auto& ids = registry.document["ids"];
    bool found = false;
    for (auto& entry : ids) {
        if (entry["id"] == id) {
            entry["last_active"] = stamp;
            found = true;
        }
    }
    if (!found) {
        ids.push_back({{"id", id}, {"last_active", stamp}});
    }
    registry.document["last_used"] = id;
    const auto when = std::chrono::floor<std::chrono::seconds>(now);
    std::erase_if(registry.entries, [&](const RegistryEntry& e) { return e.id == id; });
    registry.entries.push_back({id, when});
}

void save_registry(const Registry& registry) {
    write_file_atomically(registry.path, registry.document.dump());
}

}  // namespace quorl
