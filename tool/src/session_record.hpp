// Session records, quorlery/<id>/ under the family home: a `ready` marker and an info.json that
// describes the running agent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "context.hpp"

namespace quorl {

struct LiveSession {
    std::int64_t pid = 0;
    std::string started;  // as recorded; empty when the record has none
};

// The agent's session when it is online: `ready` exists, info.json says "state" "live" and its
// "pid" names a running process. nullopt when offline (no directory, no `ready`, another state,
// or a dead process). A malformed info.json, or a link in place of the session directory or its
// files, throws ToolError naming it.
std::optional<LiveSession> read_live_session(const std::filesystem::path& home,
                                             const std::string& id, const Context& context);

// Identifiers of every session directory, sorted; unsafe names and links are skipped.
std::vector<std::string> session_ids(const std::filesystem::path& home);

}  // namespace quorl
