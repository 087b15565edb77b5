// The repository's agent registry, .claude/LIVE_AGENT_IDS.json under the working directory: the
// agents known to the repository with when each was last active.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

// A missing file is an empty registry. Anything malformed throws ToolError naming the file; the
// file is left as it is.
Registry load_registry(const std::filesystem::path& repo_dir);

// Adds the agent, or refreshes its time, and makes it the one used last.
void record_agent(Registry& registry, const std::string& id,
                  std::chrono::system_clock::time_point now);

// Replaces the file atomically with the compact document.
void save_registry(const Registry& registry);

}  // namespace quorl
