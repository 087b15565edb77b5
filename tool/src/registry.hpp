// The repository's agent registry, .claude/LIVE_AGENT_IDS.json under the working directory: the
// agents known to the repository with when each was last active.
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "context.hpp"
#include "dir_handle.hpp"
#include "timestamp.hpp"

namespace quorl {

struct RegistryEntry {
    std::string id;
    Seconds last_active;
};

struct Registry {
    std::filesystem::path path;
    // The document as read, kept whole so that keys this tool does not know survive a rewrite.
    nlohmann::ordered_json document;
    std::vector<RegistryEntry> entries;
};

std::filesystem::path registry_path(const std::filesystem::path& repo_dir);

// How long a writer waits for another one to finish with the registry.
inline constexpr std::chrono::seconds registry_lock_timeout{10};
inline constexpr std::chrono::milliseconds registry_lock_poll{5};

// Exclusive hold on the repository's registry, taken before reading it for a change and kept until
// the changed file is in place, so that concurrent writers never lose each other's entries. Takes
// an advisory lock on LIVE_AGENT_IDS.json.lock beside the registry (creating the directory when
// missing). Waits at most registry_lock_timeout, then throws ToolError having changed nothing.
// Readers need no lock: the file is only ever replaced whole.
FileLock lock_registry(const Context& context);

// A missing file is an empty registry. Anything malformed (including nesting deeper than
// max_json_depth) throws ToolError naming the file; the file is left as it is. A link in place of
// the file is refused.
Registry load_registry(const std::filesystem::path& repo_dir);

// Adds the agent, or refreshes its time, and makes it the one used last.
void record_agent(Registry& registry, const std::string& id,
                  std::chrono::system_clock::time_point now);

// Replaces the file atomically with the compact document, keeping its permission bits.
void save_registry(const Registry& registry);

}  // namespace quorl
