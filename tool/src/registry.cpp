// Reading, validating and updating the agent registry.
#include "registry.hpp"

#include <fmt/format.h>

#include "identifier.hpp"
#include "json_document.hpp"
#include "tool_error.hpp"

namespace quorl {
namespace {

// load_registry accepts this number only, and writes it into the document it starts when there is
// no file.
constexpr int registry_version = 2;
const std::string registry_dir_name = ".claude";
const std::string registry_file_name = "LIVE_AGENT_IDS.json";
// Must stay below registry_file_name: objects at namespace scope in one source file are
// initialised in the order of their definitions, and this one reads the other's value.
const std::string registry_lock_name = registry_file_name + ".lock";

// Always throws, so the checks in load_registry can use a value straight after testing it, as with
// the parsed timestamp.
[[noreturn]] void malformed(const std::filesystem::path& path, std::string_view why) {
    throw ToolError(fmt::format("malformed agent registry {}: {}", path.string(), why));
}

}  // namespace

std::filesystem::path registry_path(const std::filesystem::path& repo_dir) {
    return repo_dir / registry_dir_name / registry_file_name;
}

// A caller that changes the registry holds this lock from before load_registry until after
// save_registry, as run_fork does. Otherwise two forks could load the same ids, and the later save
// would drop the agent added by the earlier one.
FileLock lock_registry(const Context& context) {
    if (context.cwd.empty()) {
        throw ToolError("cannot determine the working directory");
    }
    const auto dir = DirHandle::create_root(context.cwd / registry_dir_name);
    const auto deadline = context.now() + registry_lock_timeout;
    for (;;) {
        if (auto lock = dir.try_lock(registry_lock_name)) {
            return std::move(*lock);
        }
        // Checked only after a failed attempt, so the lock is tried at least once, and once more
        // after the last sleep even if that ran past the deadline.
        if (context.now() >= deadline) {
            throw ToolError(fmt::format(
                "timed out after {} seconds waiting for {}; another quorl is still changing the "
                "registry, or stopped while holding it",
                registry_lock_timeout.count(), (dir.path() / registry_lock_name).string()));
        }
        context.sleep(registry_lock_poll);
    }
}

Registry load_registry(const std::filesystem::path& repo_dir) {
    if (repo_dir.empty()) {
        throw ToolError("cannot determine the working directory");
    }
    Registry registry{registry_path(repo_dir), nlohmann::ordered_json::object(), {}};
    const auto dir = DirHandle::open_root(repo_dir / registry_dir_name);
    const auto text = dir ? dir->read_file(registry_file_name) : std::nullopt;
    // No file is not an error: the caller gets an empty, valid registry in memory, and nothing is
    // written until save_registry.
    if (!text) {
        registry.document = {{"version", registry_version},
                             {"ids", nlohmann::ordered_json::array()}};
        return registry;
    }
    try {
        registry.document = parse_json_document(*text);
    } catch (const JsonRejected& e) {
        malformed(registry.path, e.what());
    }
    const auto& doc = registry.document;
    if (!doc.is_object()) {
        malformed(registry.path, "not a JSON object");
    }
    // The document is const here, and operator[] on a const object must not be given a missing
    // key, so contains is tested first. A version written as 2.0 or "2" is refused too.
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
    // The loop does not stop at the first match, so every duplicate of the id gets the new time.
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
    // Leaves exactly one entry for the id, at the end. Recording a over ids a, b, a gives entries
    // b, a, while the document keeps its three items in place.
    std::erase_if(registry.entries, [&](const RegistryEntry& e) { return e.id == id; });
    registry.entries.push_back({id, when});
}

// Only the document is written, never the entries, so a change must reach both, as in
// record_agent. Keys the tool does not know survive, since the document was kept as parsed.
void save_registry(const Registry& registry) {
    DirHandle::create_root(registry.path.parent_path())
        .replace_file(registry.path.filename().string(), registry.document.dump());
}

}  // namespace quorl
