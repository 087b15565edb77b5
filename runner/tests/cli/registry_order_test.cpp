// The registry must be sorted by name with no name twice; anything else stops the runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/registry_order.hpp"

namespace runner {
namespace {

// Keeps the names in the order given, since that order is what the cases are about. The body
// merely fills the entry.
std::vector<TestEntry> entries(std::initializer_list<std::string_view> names) {
    std::vector<TestEntry> result;
    for (const std::string_view name : names) {
        TestEntry entry;
        entry.name = name;
        entry.body = [] { return 0; };
        result.push_back(entry);
    }
    return result;
}

struct OrderCase {
    const char* label;
    std::vector<TestEntry> registry;
    std::string error;  // empty: accepted
};

TEST(RegistryOrder, SortedUniqueNamesOnly) {
    // The faults sit at the first, a middle and the last pair, so a check that starts late or
    // stops early misses one. "B" before "a" is accepted because 0x42 is less than 0x61.
    const std::vector<OrderCase> cases = {
        {"empty", entries({}), ""},
        {"sorted", entries({"a", "a_b", "b"}), ""},
        {"byte order, not case-folded", entries({"B", "a"}), ""},
        {"unsorted at the last pair", entries({"a", "c", "b"}),
         "the test registry is not sorted by name: \"b\" comes after \"c\""},
        {"unsorted at the first pair", entries({"b", "a", "c"}),
         "the test registry is not sorted by name: \"a\" comes after \"b\""},
        {"unsorted in the middle", entries({"a", "b", "d", "c", "e"}),
         "the test registry is not sorted by name: \"c\" comes after \"d\""},
        {"unsorted, two entries", entries({"b", "a"}),
         "the test registry is not sorted by name: \"a\" comes after \"b\""},
        {"duplicate at the last pair", entries({"a", "b", "b"}),
         "the test registry holds the name \"b\" twice"},
        {"duplicate at the first pair", entries({"a", "a", "b"}),
         "the test registry holds the name \"a\" twice"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            check_registry_order(c.registry);
            // Reached when nothing was thrown, so a row that expects an error fails here.
            EXPECT_EQ(c.error, "");
        } catch (const RegistryError& error) {
            // what() is compared with a std::string, so by content and in full. An accepted row
            // expects empty text and fails on a thrown message.
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

}  // namespace
}  // namespace runner
