// The "%Y-%m-%dT%H:%M:%SZ" UTC timestamps of the registry and session records, and readable ages.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorl {

using Seconds = std::chrono::sys_seconds;

// Drops any fraction of a second.
std::string format_timestamp(std::chrono::system_clock::time_point time);
// Strict: exactly the pattern, a real calendar date, hours 00-23, minutes and seconds 00-59.
std::optional<Seconds> parse_timestamp(std::string_view text);
// "3 hours ago", "1 day ago"; a time in the future reads "0 seconds ago".
std::string describe_age(Seconds then, std::chrono::system_clock::time_point now);

}  // namespace quorl
