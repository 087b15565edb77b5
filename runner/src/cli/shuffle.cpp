// Byte streams of the shuffle are fixed little-endian so the order does not depend on the host.
#include "cli/shuffle.hpp"

#include <cstddef>
#include <utility>

#include "cli/siphash.hpp"
#include "core/fatal_error.hpp"

namespace runner {

std::uint64_t name_list_hash(const std::vector<TestEntry>& tests) {
    SipHasher13 hasher;
    hasher.write_u64_le(tests.size());
    for (const TestEntry& test : tests) {
        hasher.write_u64_le(2);
        hasher.write(test.name);
        // This byte cannot occur in UTF-8 text, so it marks where a name ends: "ab", "c" and "a",
        // "bc" feed different bytes.
        hasher.write_u8(0xFF);
        hasher.write_u64_le(0);
    }
    return hasher.finish();
}

// The returned value is also the next state, so one changed draw changes all later ones.
std::uint64_t ShuffleGenerator::next() {
    SipHasher13 hasher;
    hasher.write_u64_le(state_);
    hasher.write_u64_le(names_hash_);
    state_ = hasher.finish();
    return state_;
}

void shuffle_tests(std::vector<TestEntry>& tests, std::uint64_t seed) {
    // The hash depends on the order of the names, so it is taken before the first swap.
    ShuffleGenerator generator(seed, name_list_hash(tests));
    const std::size_t n = tests.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t value = generator.next();
        // Picks from the entries not yet placed. With n = 5, i = 2 and value 10, 10 % 3 = 1 gives
        // j = 3. The divisor n - i is at least 1.
        const std::size_t j = i + static_cast<std::size_t>(value % (n - i));
        if (i != j) {
            std::swap(tests[i], tests[j]);
        }
    }
}

std::optional<std::uint64_t> run_seed(const RunOptions& options) {
    // A given seed is returned even when `shuffle` is false.
    if (options.shuffle_seed) {
        return options.shuffle_seed;
    }
    if (options.shuffle) {
        return seed_from_time(std::chrono::system_clock::now());
    }
    return std::nullopt;
}

std::uint64_t seed_from_time(std::chrono::system_clock::time_point now) {
    const auto nanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    if (nanos < 0) {
        throw FatalError(
            "Failed to get system time: the clock reads a time before 1970-01-01 00:00:00 UTC");
    }
    return static_cast<std::uint64_t>(nanos);
}

}  // namespace runner
