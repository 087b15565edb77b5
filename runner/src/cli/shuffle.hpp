// The seeded shuffle: an order that depends only on the seed and the selected names, the same on
// every machine, so a seed printed by one run reproduces its order in another.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/options.hpp"
#include "runner/test_entry.hpp"

namespace runner {

// Hash of the selected names in order, mixed into every draw of the generator.
std::uint64_t name_list_hash(const std::vector<TestEntry>& tests);

// Each draw hashes the previous state together with the name-list hash.
class ShuffleGenerator {
  public:
    ShuffleGenerator(std::uint64_t seed, std::uint64_t names_hash)
        : state_(seed), names_hash_(names_hash) {}
    std::uint64_t next();

  private:
    std::uint64_t state_;
    std::uint64_t names_hash_;
};

void shuffle_tests(std::vector<TestEntry>& tests, std::uint64_t seed);

// The seed of a run: the given one, else the clock when shuffling, else none.
std::optional<std::uint64_t> run_seed(const RunOptions& options);

// Nanoseconds since 1970 in the low 64 bits; throws FatalError for an earlier time.
std::uint64_t seed_from_time(std::chrono::system_clock::time_point now);

}  // namespace runner
