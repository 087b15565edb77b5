// The registry's one rule: sorted by name, every name once. Selection and listing rely on it and
// the runner never sorts, so a registry that breaks it is a programming error found at start.
#pragma once

#include <stdexcept>

#include "runner/test_entry.hpp"

namespace runner {

// A registry that breaks the rule: a mistake in the test program, reported as the program's error
// (naming the places of its tests), not as a failure of the runner.
class RegistryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws RegistryError naming the first pair of entries out of order or the first repeated name.
void check_registry_order(Registry registry);

}  // namespace runner
