// pick-spec: the JSON document an agent picker shows for the repository in the working directory.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "context.hpp"
#include "session_record.hpp"
#include "timestamp.hpp"

namespace quorl {

struct AgentStatus {
    std::string id;
    Seconds last_active;
    std::optional<LiveSession> live;  // set when the agent is online
};

// The picker document for the repository's known agents:
// none -> "prompt-new" with three starters; one, offline -> "auto"; all online -> "all-live" with
// a "Fork <id>" option each; otherwise "pick" with every agent, online ones first (as
// "Fork <id>"), each group most recently active first.
nlohmann::ordered_json build_pick_spec(std::vector<AgentStatus> agents,
                                       std::chrono::system_clock::time_point now);

// `pick-spec [--resolve <id>]`; always one document on stdout when it exits 0.
int run_pick_spec(const Context& context, const std::optional<std::string>& resolve_id);

}  // namespace quorl
