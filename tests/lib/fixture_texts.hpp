// The files the pick-spec scenarios place in a sandbox before the tool runs: the repository's
// agent registry and a session record, as texts.
#pragma once

#include <chrono>
#include <string>

namespace golden {

// "YYYY-MM-DDTHH:MM:SSZ" in UTC, to the whole second below `time`.
std::string format_registry_timestamp(std::chrono::system_clock::time_point time);

// One agent, `dorvik`, last active at a fixed time.
std::string single_agent_registry_text();
// Three agents last active 120, 3 and 24 hours before `now`, listed out of recency order.
std::string three_agent_registry_text(std::chrono::system_clock::time_point now);
// The session record of `dorvik`, live in the process `pid`.
std::string session_info_text(int pid);

}  // namespace golden
