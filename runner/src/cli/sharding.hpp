// The sharding protocol of test launchers: TEST_TOTAL_SHARDS and TEST_SHARD_INDEX pick one
// machine's part of the selection, TEST_SHARD_STATUS_FILE asks the program to confirm it shards.
#pragma once

#include <optional>
#include <vector>

#include "core/options.hpp"
#include "runner/test_entry.hpp"

namespace runner {

inline constexpr std::string_view kTotalShardsVariable = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view kShardIndexVariable = "TEST_SHARD_INDEX";
inline constexpr std::string_view kShardStatusFileVariable = "TEST_SHARD_STATUS_FILE";

// The shard of a run, absent when neither variable is set. Throws FatalError when only one is
// set, when a value is not a number, when the count is 0 or the index not below the count.
std::optional<Shard> read_shard(const EnvLookup& env);

// Keeps the entries whose position, modulo the shard count, equals the shard index.
void keep_shard(std::vector<TestEntry>& selection, const Shard& shard);

}  // namespace runner
