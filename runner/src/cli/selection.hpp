// Which registry entries take part in a run or a listing.
#pragma once

#include <vector>

#include "core/options.hpp"
#include "runner/test_entry.hpp"

namespace runner {

// Copies of the chosen entries in registry order; where the ignored mode runs ignored entries,
// their copies have `ignore` cleared. With a shard in the options, only that shard's part.
std::vector<TestEntry> select_tests(Registry registry, const RunOptions& options);

}  // namespace runner
