// The family home (KESH_HOME, else .kesh under HOME) and the paths of the state kept in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "context.hpp"
#include "dir_handle.hpp"

namespace quorl {

// Throws ToolError when neither variable gives an absolute directory path.
std::filesystem::path family_home(const Context& context);

// The name of an agent's stored context inside its directory.
inline const std::string stored_context_name = "live_context.md";

// The directories below the home are opened one name at a time without following links, so that
// nothing the tool reads, writes or removes lies outside the home; a link on the way throws
// ToolError naming it.

// psyches/tracked/agents: one subdirectory per tracked agent. nullopt when missing.
std::optional<DirHandle> open_tracked_agents(const std::filesystem::path& home);
// The same, created when missing.
DirHandle make_tracked_agents(const std::filesystem::path& home);
// quorlery: one session directory per running agent. nullopt when missing.
std::optional<DirHandle> open_sessions(const std::filesystem::path& home);
// A subdirectory named by an agent identifier; throws ToolError for an unsafe identifier.
std::optional<DirHandle> open_agent_dir(const std::optional<DirHandle>& parent,
                                        const std::string& id);

}  // namespace quorl
