// Reading the shard variables strictly: a launcher that sets them wrongly would otherwise run
// every test on every machine, or none, and report success.
#include "cli/sharding.hpp"

#include <fmt/format.h>

#include <string>
#include <system_error>

#include "core/fatal_error.hpp"
#include "core/number.hpp"

namespace runner {
std::optional<Shard> read_shard(const EnvLookup& env) {
    const std::optional<std::string> total_text = read_text(env, kTotalShardsVariable);
    const std::optional<std::string> index_text = read_text(env, kShardIndexVariable);
    if (!total_text && !index_text) {
        return std::nullopt;
    }
    // One variable alone is an error, and the message quotes the value of the one that is set.
    if (!total_text || !index_text) {
        const std::string_view set = total_text ? kTotalShardsVariable : kShardIndexVariable;
        const std::string_view unset = total_text ? kShardIndexVariable : kTotalShardsVariable;
        throw FatalError(fmt::format("{} is `{}`, but {} is not set.", set,
                                     total_text ? *total_text : *index_text, unset));
    }
    // The total is settled before the index, which is compared with it below. Zero is refused
    // because keep_shard divides by the total.
    const NumberResult total = parse_number(*total_text);
    if (!total.ok() || total.value() == 0) {
        throw FatalError(fmt::format("{} is `{}`, should be a positive integer.",
                                     kTotalShardsVariable, *total_text));
    }
    const NumberResult index = parse_number(*index_text);
    if (!index.ok()) {
        throw FatalError(
            fmt::format("{} is `{}`, should be a number.", kShardIndexVariable, *index_text));
    }
    // Indexes start at 0: a total of 3 accepts 0 to 2. With 3, no remainder would match and the
    // shard would select no tests.
    if (index.value() >= total.value()) {
        throw FatalError(fmt::format("{} is `{}`, should be less than {} (`{}`).",
                                     kShardIndexVariable, *index_text, kTotalShardsVariable,
                                     *total_text));
    }
    return Shard{total.value(), index.value()};
}

// Deals the tests out in turn: of five tests and a total of 2, index 0 keeps positions 0, 2 and 4,
// and index 1 keeps 1 and 3. A shard can end up empty when there are fewer tests than shards.
void keep_shard(std::vector<TestEntry>& selection, const Shard& shard) {
    std::vector<TestEntry> kept;
    // Rounded up, so no push reallocates: 5 / 2 + 1 = 3.
    kept.reserve(selection.size() / shard.total + 1);
    for (std::size_t position = 0; position < selection.size(); ++position) {
        if (position % shard.total == shard.index) {
            kept.push_back(std::move(selection[position]));
        }
    }
    selection = std::move(kept);
}

}  // namespace runner
