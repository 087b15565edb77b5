/*
 * Walks the registry once, comparing each name with the one before it, and throws at the first
 * equal or descending pair. Names compare byte by byte, so "B" sorts before "a".
 */
#include "cli/registry_order.hpp"

#include <fmt/format.h>

#include "core/fatal_error.hpp"

namespace runner {

void check_registry_order(Registry registry) {
    for (std::size_t i = 1; i < registry.size(); ++i) {
        const std::string_view before = registry[i - 1].name;
        const std::string_view name = registry[i].name;
        if (before == name) {
            throw FatalError(fmt::format("the test registry holds the name \"{}\" twice", name));
        }
        if (name < before) {
            throw FatalError(
                fmt::format("the test registry is not sorted by name: \"{}\" comes after \"{}\"",
                            name, before));
        }
    }
}

}  // namespace runner
