// pulse-wait: wait, at most one period, for the next pulse of the family home.
//
// A pulse is any change in the family home's tree: a file or directory appearing or disappearing,
// or a file's size or modification time changing (an agent starting, stopping, or saving context).
// Directory times are not compared: the entries that changed them are, by name.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "context.hpp"

namespace quorl {

inline constexpr std::uint32_t min_pulse_seconds = 60;
inline constexpr std::chrono::milliseconds pulse_poll_interval{500};

struct EntryStamp {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    bool operator==(const EntryStamp&) const = default;
};

// Every entry under the directory by relative path; empty when it does not exist.
using TreeSnapshot = std::map<std::string, EntryStamp>;
TreeSnapshot snapshot_tree(const std::filesystem::path& root);

// Prints "pulse: <relative path>" or "timeout: no pulse within <n> seconds" on stdout and exits 0;
// a period under the minimum is refused with exit 1.
int run_pulse_wait(const Context& context, std::uint32_t seconds);

}  // namespace quorl
