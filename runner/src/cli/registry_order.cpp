/*
 * Compares each entry with its predecessor in one pass and throws at the first pair that is equal
 * or descending, so an empty or one-entry registry passes.
 */
#include "cli/registry_order.hpp"

#include <fmt/format.h>

namespace runner {

void check_registry_order(Registry registry) {
    for (std::size_t i = 1; i < registry.size(); ++i) {
        const std::string_view before = registry[i - 1].name;
        const std::string_view name = registry[i].name;
        // Equal neighbours are the only repeats seen here: for a, b, a the last pair is reported
        // as out of order.
        if (before == name) {
            const auto place = [](const TestEntry& entry) {
                return fmt::format("{}:{}:{}", entry.source_path, entry.start_line,
                                   entry.start_col);
            };
            // With either source path empty, the message ends after "twice".
            const bool placed =
                !registry[i - 1].source_path.empty() && !registry[i].source_path.empty();
            throw RegistryError(fmt::format(
                "the test registry holds the name \"{}\" twice{}", name,
                placed
                    ? fmt::format(": at {} and at {}", place(registry[i - 1]), place(registry[i]))
                    : std::string()));
        }
        if (name < before) {
            throw RegistryError(
                fmt::format("the test registry is not sorted by name: \"{}\" comes after \"{}\"",
                            name, before));
        }
    }
}

}  // namespace runner
