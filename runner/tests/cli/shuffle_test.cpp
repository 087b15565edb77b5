// SipHash-1-3 against reference values, and the seeded shuffle against orders computed
// independently from the same byte streams.
#include "cli/shuffle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cli/siphash.hpp"
#include "core/fatal_error.hpp"

namespace runner {
namespace {

// Checks the hash first and then the shuffle, against fixed expected values. The hash tests
// compare one-shot hashing, hashing in pieces and integer writes with each other or with a shared
// table. The shuffle tests build entries from names, reorder them in place with a seed and compare
// the names that come out. The order depends on the list of names as well as on the seed, so the
// same seed gives a repeatable order only for the same list. The last tests cover where a seed
// comes from when the options give one, ask for one or do neither.
struct HashCase {
    std::string input;
    std::uint64_t expected;
};

// Starts with a zero byte, so it must be handled by length and not as a C string. Its 64 bytes
// fill exactly eight of the 8-byte words that SipHash works on.
std::string bytes_0_to_63() {
    std::string s;
    for (int i = 0; i < 64; ++i) {
        s += static_cast<char>(i);
    }
    return s;
}

// Reference values from an independent SipHash-1-3 with the zero key.
const std::vector<HashCase> kHashCases = {
    {"a", 0x407448d2b89b1813u},
    {"ab", 0x555508cbc6add439u},
    {"abc", 0xc03bc3a0042630f2u},
    {"abcd", 0xe3d1d5fdd52aae89u},
    {"abcde", 0x251f3c725bd784a2u},
    {"abcdef", 0x62207e654289df28u},
    {"abcdefg", 0x6db12aae9070f506u},
    {"abcdefgh", 0x3f7b849c0b8e35eau},
    {"abcdefghi", 0xf89b34a3d11eb6e5u},
    {"abcdefghij", 0xf47c264806c40ff1u},
    {"abcdefghijk", 0x14215fc65e2c3bd4u},
    {"abcdefghijkl", 0x83275255f37565c1u},
    {"abcdefghijklm", 0x954aa964997ae4e6u},
    {"abcdefghijklmn", 0xfdbd7fa99ace11dau},
    {"abcdefghijklmno", 0x1fd27a29b0e9dc7au},
    {"abcdefghijklmnop", 0x94f60d3d29e6a312u},
    {"abcdefghijklmnopq", 0x61c47e6da27eacccu},
    {std::string(1, '\0'), 0x68a914128e01e473u},
    {std::string(7, '\xff'), 0xa3cf0c89008da505u},
    {bytes_0_to_63(), 0x75e05fd5bbc870c6u},
    {"golden_list_empty", 0x9e34c7e8450204f1u},
    {std::string(1000, 'x'), 0x1b47c0cc4dd21f05u},
};

TEST(SipHashTest, MatchesReferenceValues) {
    for (const HashCase& c : kHashCases) {
        // Shows the length and not the input, since some inputs hold unprintable bytes or are very
        // long.
        SCOPED_TRACE(c.input.size());
        EXPECT_EQ(siphash13(c.input), c.expected);
    }
}

TEST(SipHashTest, PiecesHashLikeTheWhole) {
    for (const HashCase& c : kHashCases) {
        // Steps of three put the cut at many offsets within an 8-byte word, so bytes left over
        // from one write must join those of the next. When `split` equals the size, the second
        // piece is empty, which `substr` allows.
        for (std::size_t split = 0; split <= c.input.size(); split += 3) {
            SipHasher13 hasher;
            hasher.write(std::string_view(c.input).substr(0, split));
            // An empty write must leave the state alone, even with part of a word waiting.
            hasher.write("");
            hasher.write(std::string_view(c.input).substr(split));
            EXPECT_EQ(hasher.finish(), c.expected)
                << "length " << c.input.size() << " split " << split;
        }
    }
}

TEST(SipHashTest, IntegersAreWrittenLittleEndian) {
    SipHasher13 a;
    // The low byte 0x01 goes in first and 0x08 last. The single byte after it is the ninth, so it
    // begins a second word.
    a.write_u64_le(0x0807060504030201u);
    a.write_u8(0x09);
    EXPECT_EQ(a.finish(), siphash13("\x01\x02\x03\x04\x05\x06\x07\x08\x09"));
}

// No body is set, because the tests here compare names and never run an entry.
TestEntry named(std::string_view name) {
    TestEntry e;
    e.name = name;
    return e;
}

std::vector<TestEntry> tests_named(const std::vector<std::string_view>& names) {
    std::vector<TestEntry> tests;
    for (std::string_view name : names) {
        tests.push_back(named(name));
    }
    return tests;
}

std::vector<std::string_view> names_of(const std::vector<TestEntry>& tests) {
    std::vector<std::string_view> names;
    for (const TestEntry& t : tests) {
        names.push_back(t.name);
    }
    return names;
}

using Names = std::vector<std::string_view>;

TEST(ShuffleTest, NameListHashCoversCountNamesAndSeparators) {
    // Pins the hash to a fixed value, so a change in how the names are fed to it is noticed even
    // if shuffling still gives valid orders. Such a change would give users a different order for
    // a seed they had noted.
    EXPECT_EQ(name_list_hash(tests_named({"alpha", "beta", "gamma"})), 0x9305b57731dc58beu);
}

struct ShuffleCase {
    Names input;
    std::uint64_t seed;
    Names expected;
};

TEST(ShuffleTest, OrdersMatchTheReference) {
    const Names five = {"alpha", "beta", "gamma", "delta", "epsilon"};
    // The largest seed has all 64 bits set, so cutting the seed to a narrower type would be likely
    // to show.
    const std::vector<ShuffleCase> cases = {
        {five, 0, {"gamma", "beta", "alpha", "epsilon", "delta"}},
        {five, 1, {"gamma", "alpha", "beta", "epsilon", "delta"}},
        {five, 42, {"alpha", "beta", "gamma", "epsilon", "delta"}},
        {five, 0xffffffffffffffffu, {"gamma", "epsilon", "beta", "delta", "alpha"}},
        // Dropping one name changes the hash of the list, so the order is unrelated.
        {{"alpha", "beta", "gamma", "delta"}, 42, {"delta", "beta", "gamma", "alpha"}},
    };
    for (const ShuffleCase& c : cases) {
        SCOPED_TRACE(c.seed);
        // Each case needs a new list, as `shuffle_tests` reorders the one it is given.
        std::vector<TestEntry> tests = tests_named(c.input);
        shuffle_tests(tests, c.seed);
        EXPECT_EQ(names_of(tests), c.expected);
    }
}

TEST(ShuffleTest, SameSeedSameOrder) {
    const Names names = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    for (std::uint64_t seed : {0u, 7u, 123456789u}) {
        std::vector<TestEntry> first = tests_named(names);
        // Two separate lists, so the second shuffle starts from the original order and not from
        // the result of the first.
        std::vector<TestEntry> second = tests_named(names);
        shuffle_tests(first, seed);
        shuffle_tests(second, seed);
        EXPECT_EQ(names_of(first), names_of(second));
    }
}

TEST(ShuffleTest, AlwaysAPermutationAndASingleTestNeverMoves) {
    const Names pool = {"n00", "n01", "n02", "n03", "n04", "n05", "n06", "n07", "n08", "n09",
                        "n10", "n11", "n12", "n13", "n14", "n15", "n16", "n17", "n18", "n19"};
    // Starts at zero so that the empty list is covered too. For one name, being a permutation
    // already means that it has not moved.
    for (std::size_t n = 0; n <= pool.size(); ++n) {
        const Names input(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(n));
        for (std::uint64_t seed = 0; seed < 50; ++seed) {
            std::vector<TestEntry> tests = tests_named(input);
            // The product wraps modulo 2^64, which is defined for unsigned values. The factor is
            // odd, so the 50 seeds stay distinct while spreading over the whole range.
            shuffle_tests(tests, seed * 0x9e3779b97f4a7c15u);
            Names sorted = names_of(tests);
            // The pool is sorted, thanks to the zero-padded numbers, so sorting the result must
            // give back the input; a lost or repeated name would differ.
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(sorted, input) << "n " << n << " seed " << seed;
        }
    }
}

TEST(ShuffleTest, SeedComesFromOptionsOrClock) {
    RunOptions options;
    EXPECT_FALSE(run_seed(options));
    // A seed is enough on its own: the `shuffle` flag is still unset here. With both set, the
    // given seed wins over the clock.
    options.shuffle_seed = 5;
    EXPECT_EQ(run_seed(options), 5u);
    options.shuffle = true;
    EXPECT_EQ(run_seed(options), 5u);
    options.shuffle_seed.reset();
    // This seed comes from the clock, so only its presence can be checked.
    EXPECT_TRUE(run_seed(options).has_value());
}

TEST(ShuffleTest, ClockSeedIsNanosecondsSince1970) {
    using std::chrono::system_clock;
    EXPECT_EQ(seed_from_time(system_clock::time_point{}), 0u);
    // Three seconds are 3 * 10^9 nanoseconds, which already exceeds 32 bits.
    EXPECT_EQ(seed_from_time(system_clock::time_point{std::chrono::seconds(3)}), 3000000000u);
    try {
        // A time before 1970 has a negative count, which would turn into a huge value if converted
        // to unsigned; it has to stop with an error instead.
        seed_from_time(system_clock::time_point{} - std::chrono::seconds(1));
        ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Failed to get system time")) << e.what();
    }
}

}  // namespace
}  // namespace runner
