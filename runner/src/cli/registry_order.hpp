// The registry's one rule: sorted by name, every name once. Selection and listing rely on it and
// the runner never sorts, so a registry that breaks it is a programming error found at start.
#pragma once

#include "runner/test_entry.hpp"

namespace runner {

// Throws FatalError naming the first pair of entries out of order or the first repeated name.
void check_registry_order(Registry registry);

}  // namespace runner
