// The file a failure is reported at.
#pragma once

#include <string>
#include <string_view>

#include "runner/test_entry.hpp"

namespace runner {

// A failure in the test's own file is reported at the registry's `source_path`, as recorded. One
// raised in another file (a helper) is reported at that file as the compiler named it, relative
// to the project root when the entry shows where that is: the declaring file's path ends with
// `source_path` (either separator), and what comes before is the root.
std::string failure_path(const TestEntry& entry, std::string_view failing_file);

}  // namespace runner
