// The times a scenario's fixtures are given: "3h ago" before the run's start, or a fixed
// timestamp.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "scenario/scenario.hpp"

namespace golden::scenario {

// "<n>s ago", "<n>m ago", "<n>h ago", "<n>d ago", or "YYYY-MM-DDTHH:MM:SSZ"; nothing otherwise.
std::optional<FixtureTime> parse_fixture_time(std::string_view text);

// The timestamp the registry gets for `time` in a run that started at `start`.
std::string fixture_timestamp(const FixtureTime& time, std::chrono::system_clock::time_point start);

}  // namespace golden::scenario
