// The family home (KESH_HOME, else .kesh under HOME) and the paths of the state kept in it.
#pragma once

#include <filesystem>

#include "context.hpp"

namespace quorl {

// Throws ToolError when neither variable gives an absolute directory path.
std::filesystem::path family_home(const Context& context);

// The directory holding one subdirectory per tracked agent.
std::filesystem::path tracked_agents_dir(const std::filesystem::path& home);
// The stored context of one agent; throws ToolError for an unsafe identifier.
std::filesystem::path stored_context_file(const std::filesystem::path& home, const std::string& id);
// The directory holding one session directory per running agent.
std::filesystem::path sessions_dir(const std::filesystem::path& home);
// The session directory of one agent; throws ToolError for an unsafe identifier.
std::filesystem::path session_dir(const std::filesystem::path& home, const std::string& id);

}  // namespace quorl
